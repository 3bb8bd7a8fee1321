#!/usr/bin/env bash
# Regenerates every committed model: assets/models/NAME.glb from tools/models/NAME.py.
# Needs Blender and its glTF exporter's numpy (apt-get install blender python3-numpy); the game
# itself only reads the committed .glb files.
#   tools/models/build_all.sh [NAME ...]
set -euo pipefail
cd "$(dirname "$0")/../.."
names=("$@")
if [ ${#names[@]} -eq 0 ]; then
  for f in tools/models/*.py; do
    n=$(basename "$f" .py)
    case "$n" in lib|shell|turntable) ;; *) names+=("$n") ;; esac
  done
fi
for n in "${names[@]}"; do
  blender -b --factory-startup --python "tools/models/$n.py" -- "assets/models/$n.glb" >/tmp/dh-model-$n.log 2>&1 \
    || { echo "$n: failed, see /tmp/dh-model-$n.log" >&2; exit 1; }
  echo "assets/models/$n.glb"
done
