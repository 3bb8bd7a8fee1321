#!/usr/bin/env bash
# Soak run: one scene for a long stretch of game time at a fixed frame time, with random input
# drawn from a seed, checking that no error line is logged and that memory stays flat.
#   scripts/soak.sh GAME_BINARY SCENE_FILE [SECONDS=3600] [SEED=1]
# Exit status 0 when the runs ended normally, logged no error, and the peak resident memory of the
# whole run is within 10% (plus 16 MB) of that of a run a quarter as long.
set -euo pipefail
game=$1
scene=$2
seconds=${3:-3600}
seed=${4:-1}
dt=0.05
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

# Random input from the seed: movement keys, jumps and mouse looks, one change every half second.
RANDOM=$seed
keys=(w a s d space)
{
  echo '{"events": ['
  t=0
  sep=""
  while [ "$t" -lt $((seconds * 2)) ]; do
    at=$(printf '%d.%d' $((t / 2)) $(((t % 2) * 5)))
    case $((RANDOM % 3)) in
      0) printf '%s{"t": %s, "key": "%s", "down": %s}\n' "$sep" "$at" "${keys[RANDOM % 5]}" \
           "$([ $((RANDOM % 2)) -eq 0 ] && echo true || echo false)" ;;
      1) printf '%s{"t": %s, "axis": "Mouse X", "value": 0.%d}\n' "$sep" "$at" $((RANDOM % 10)) ;;
      2) printf '%s{"t": %s, "axis": "Mouse Y", "value": -0.%d}\n' "$sep" "$at" $((RANDOM % 10)) ;;
    esac
    sep=","
    t=$((t + 1))
  done
  echo ']}'
} > "$work/input.json"

export SDL_VIDEODRIVER=${SDL_VIDEODRIVER:-offscreen} ALSOFT_DRIVERS=${ALSOFT_DRIVERS:-null}
# A small quarantine, so that the address sanitizer's own store of freed memory fills early.
export ASAN_OPTIONS=${ASAN_OPTIONS:-}:quarantine_size_mb=16

# Runs the scene for $1 seconds; prints the run's peak resident memory in kB. Fails on a bad end
# or an error line.
run_for() {
  "$game" run --scene "$scene" --seconds "$1" --dt "$dt" --seed "$seed" --input "$work/input.json" \
    --prefs "$work/prefs.json" --stats > "$work/out.txt" 2> "$work/err.txt" &
  local pid=$! peak=0 hwm status=0
  while kill -0 "$pid" 2>/dev/null; do
    hwm=$(awk '/^VmHWM:/ {print $2}' "/proc/$pid/status" 2>/dev/null || true)
    [ -n "$hwm" ] && peak=$hwm
    sleep 0.2
  done
  wait "$pid" || status=$?
  cat "$work/out.txt" >&2
  if [ "$status" -ne 0 ]; then
    echo "soak: $scene: the run ended with status $status" >&2
    cat "$work/err.txt" >&2
    return 1
  fi
  if grep -q "error:" "$work/err.txt"; then
    echo "soak: $scene: error lines were logged:" >&2
    grep "error:" "$work/err.txt" | head -20 >&2
    return 1
  fi
  echo "$peak"
}

short=$(run_for $((seconds / 4)))
long=$(run_for "$seconds")
echo "soak: $scene: peak resident memory ${short} kB over $((seconds / 4)) s, ${long} kB over ${seconds} s"
if [ "$long" -gt $((short + short / 10 + 16384)) ]; then
  echo "soak: $scene: memory grows with the length of the run" >&2
  exit 1
fi
