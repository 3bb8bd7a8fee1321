#!/bin/bash
# Builds the Irrlicht peer of the cubes benchmark and runs it and the game's cubes scene, in turn,
# in a window under Xvfb, on the same pinned cores with two rasteriser threads.
#   bench/peers/run_irr_cubes.sh [BUILD_DIR] [WxH] [ROUNDS]
# Needs libirrlicht-dev and xvfb (apt-get install -y --no-install-recommends libirrlicht-dev xvfb xauth).
set -e
here=$(cd "$(dirname "$0")" && pwd)
build=${1:-build-rel}
size=${2:-1280x720}
rounds=${3:-3}
cores=${CORES:-12-14}
w=${size%x*}; h=${size#*x}
g++ -O2 -std=c++17 "$here/irr_cubes.cpp" -o /tmp/irr_cubes -lIrrlicht
export LP_NUM_THREADS=2
for r in $(seq "$rounds"); do
  echo "irrlicht $size: $(xvfb-run -a -s "-screen 0 ${w}x${h}x24" taskset -c "$cores" /tmp/irr_cubes "$w" "$h" 300 2>/dev/null | grep median)"
  echo "dreadhouse $size: $(SDL_VIDEODRIVER=x11 xvfb-run -a -s "-screen 0 ${w}x${h}x24" taskset -c "$cores" "$build/dreadhouse" run \
      --scene scenes/bench/cubes.json --frames 300 --render --size "$size" --stats 2>/dev/null | grep median)"
done
