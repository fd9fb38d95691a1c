#!/usr/bin/env bash
# Takes the README's picture from the real program: on an X server of its own, in a scratch copy
# of sample/, it types a description, opens the calculator preview, and saves the window with its
# preview as docs/preview.png. Build first (bash tools/test.sh, or tools/run.sh); then:
#   bash tools/screenshot.sh [DESCRIPTION]
set -euo pipefail
cd "$(dirname "$0")/.."
source tools/packages.sh
install_missing_packages xvfb xdotool imagemagick x11-utils

description=${1:-"Mountain lake at dusk"}
work=$(mktemp -d)
trap 'kill "${program:-}" "${xvfb:-}" 2>/dev/null || true; rm -rf "$work"' EXIT
exec {told}<> <(:)
Xvfb -displayfd "$told" -screen 0 640x400x24 -nolisten tcp > /dev/null 2>&1 &
xvfb=$!
read -r -t 10 -u "$told" number
export DISPLAY=:$number XDG_CONFIG_HOME="$work/config" XDG_RUNTIME_DIR="$work/runtime"
mkdir -m 700 "$XDG_RUNTIME_DIR"
cp -r sample "$work/tavrel"
build/app/tavrelpd "$work/tavrel" 2> /dev/null &
program=$!
window=$(xdotool search --sync --name '^Tavrel Program Description$' | head -n 1)
xdotool windowfocus --sync "$window"
xdotool type --delay 20 "$description"
xdotool key ctrl+p
sleep 0.5
# The window and the strip below it.
eval "$(xwininfo -id "$window" | awk '/Absolute upper-left X/ { print "x=" $4 }
    /Absolute upper-left Y/ { print "y=" $4 } /Width/ { print "w=" $2 } /Height/ { print "h=" $2 }')"
import -window root -crop "$((w + 124))x$((h + 8))+$((x - 4))+$((y - 4))" +repage docs/preview.png
echo "docs/preview.png"
