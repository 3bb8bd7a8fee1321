#!/bin/sh
# Fails when a source file includes a header of a higher layer. The layers, lowest first:
#   platform/base < platform/scene < the engine services (platform/input, physics, audio,
#   render, ads) < platform/app < the game (core, player, enemies, interaction, events, frontend,
#   and game/, which ties the engine and the game folders together). Services may include one
#   another; nothing includes upwards. ctest runs it. Usage: check_layers.sh [SOURCE_DIR]
root=${1:-$(dirname "$0")/..}
cd "$root" || exit 2

layer() {
    case $1 in
        platform/base/*) echo 0 ;;
        platform/scene/*) echo 1 ;;
        platform/input/* | platform/physics/* | platform/audio/* | platform/render/* | platform/ads/*) echo 2 ;;
        platform/app/*) echo 3 ;;
        core/* | player/* | enemies/* | interaction/* | events/* | frontend/* | game/*) echo 4 ;;
        platform/*) echo 9 ;;  # a new folder: give it a layer here
        *) echo 4 ;;
    esac
}

status=0
for dir in platform core player enemies interaction events frontend game; do
    [ -d "$dir" ] || continue
    files=$(find "$dir" -name '*.h' -o -name '*.cpp' | sort)
    for file in $files; do
        own=$(layer "$file")
        if [ "$own" = 9 ]; then
            echo "$file: its folder has no layer in scripts/check_layers.sh"
            status=1
            continue
        fi
        for inc in $(sed -n 's/^[[:space:]]*#[[:space:]]*include[[:space:]]*"\([^"]*\)".*/\1/p' "$file"); do
            case $inc in platform/* | core/* | player/* | enemies/* | interaction/* | events/* | frontend/* | game/*) ;; *) continue ;; esac
            theirs=$(layer "$inc")
            if [ "$theirs" -gt "$own" ]; then
                echo "$file includes $inc: a higher layer"
                status=1
            fi
        done
    done
done
[ $status = 0 ] && echo "layering: no include goes upwards"
exit $status
