#!/usr/bin/env bash
# Takes the README's picture from the real program: on an X server of its own, in a scratch copy
# of sample/, it types a description, opens the calculator preview, and saves the window with its
# preview as docs/preview.png; with --failed-apply, it applies under a file-size limit that the
# write cannot fit, and saves the window with its tool tip as docs/failed-apply.png. Build first
# (bash tools/test.sh, or tools/run.sh); then:
#   bash tools/screenshot.sh [--failed-apply] [DESCRIPTION]
set -euo pipefail
cd "$(dirname "$0")/.."
source tools/packages.sh
install_missing_packages xvfb xdotool imagemagick x11-utils

failed=false
if [ "${1:-}" = --failed-apply ]; then
    failed=true
    shift
fi
description=${1:-"Mountain lake at dusk"}
work=$(mktemp -d)
trap 'kill "${program:-}" "${xvfb:-}" 2>/dev/null || true; rm -rf "$work"' EXIT
exec {told}<> <(:)
Xvfb -displayfd "$told" -screen 0 640x400x24 -nolisten tcp > /dev/null 2>&1 &
xvfb=$!
read -r -t 10 -u "$told" number
export DISPLAY=:$number XDG_CONFIG_HOME="$work/config" XDG_RUNTIME_DIR="$work/runtime" \
    XDG_STATE_HOME="$work/state"
mkdir -m 700 "$XDG_RUNTIME_DIR"
cp -r sample "$work/tavrel"
limit=()
if $failed; then
    # A template larger than the file-size limit: the write fails as on a full disk.
    head -c 65536 /dev/zero | tr '\0' ';' > "$work/big"
    cat "$work/big" sample/TavrelPD.dat > "$work/tavrel/TavrelPD.dat"
    limit=(prlimit --fsize=32768)
fi
"${limit[@]}" build/app/tavrelpd "$work/tavrel" 2> /dev/null &
program=$!
window=$(xdotool search --sync --name '^Tavrel Program Description$' | head -n 1)
xdotool windowfocus --sync "$window"
xdotool type --delay 20 "$description"
eval "$(xwininfo -id "$window" | awk '/Absolute upper-left X/ { print "x=" $4 }
    /Absolute upper-left Y/ { print "y=" $4 } /Width/ { print "w=" $2 } /Height/ { print "h=" $2 }')"
if $failed; then
    xdotool key Return
    sleep 0.5
    # Over the box, so that its tool tip shows.
    xdotool mousemove "$((x + 150))" "$((y + 95))"
    sleep 1.5
    import -window root -crop "$((w + 260))x$((h + 90))+$((x - 4))+$((y - 4))" +repage \
        docs/failed-apply.png
    echo "docs/failed-apply.png"
    exit 0
fi
xdotool key ctrl+p
sleep 0.5
# The window and the strip below it.
import -window root -crop "$((w + 124))x$((h + 36))+$((x - 4))+$((y - 4))" +repage docs/preview.png
echo "docs/preview.png"
