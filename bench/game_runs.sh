#!/bin/bash
# The game's own runs, measured with --stats: launch to the first drawn frame of the menu (and
# peak memory of the menu and of the house), and frame time of scene 1 along the bot's main route
# rendered at 1280x720. Mesa's software rasteriser through SDL's offscreen driver, two rasteriser
# threads, pinned to the same cores.
#   bench/game_runs.sh [BUILD_DIR] [LAUNCH_ROUNDS]
# The held background load of scene 1 is a dreadhouse_bench benchmark: BM_Scene1HeldLoad.
# The route's load of scene 1 is spread as in play (--load-steps: objects built and warm-up draws
# a frame under the bot's forced frame time; play itself spreads it by time). The rendered sounds
# are kept in a cache of this run's own (SOUND_CACHE, shared by the rounds): builds of other trees
# on this machine replace each other's entries in the user's cache.
set -e
build=${1:-build-rel}
rounds=${2:-10}
cores=${CORES:-12-14}
export SDL_VIDEODRIVER=offscreen LP_NUM_THREADS=2 ALSOFT_DRIVERS=null
export MESA_SHADER_CACHE_DIR=${MESA_SHADER_CACHE_DIR:-${XDG_CACHE_HOME:-$HOME/.cache}/mesa_shader_cache}
export XDG_CACHE_HOME=${SOUND_CACHE:-/tmp/dreadhouse-bench-cache}
prefs=$(mktemp -d)
trap 'rm -rf "$prefs"' EXIT
run() { taskset -c "$cores" "$build/dreadhouse" run --prefs "$prefs/prefs.json" --stats "$@" 2>/dev/null; }

# The first launch renders the menu music into the sound cache; the rounds after it read it back.
echo "menu, first launch: $(run --scene 0 --frames 1 --render | grep launch)"
for r in $(seq "$rounds"); do
  run --scene 0 --frames 1 --render | grep -E "launch|peak" | paste -sd ' '
done | sort -t' ' -k5 -n | awk '{ a[NR] = $0 } END { print "menu, launch rounds (fastest, median, slowest):"; print "  " a[1]; print "  " a[int((NR + 1) / 2)]; print "  " a[NR] }'
echo "house (scenes/bench/house.json) at 1280x720, 300 frames:"
run --scene scenes/bench/house.json --frames 300 --render --size 1280x720 | sed 's/^/  /'
echo "scene 1 along scenes/routes/main.json at 1280x720:"
run --bot scenes/routes/main.json --render --size 1280x720 --load-steps 16 | grep -E "frames|scene|peak" | sed 's/^/  /'
