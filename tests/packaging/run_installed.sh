#!/usr/bin/env bash
# run_installed.sh <program>: starts an installed Lumidraw on $DISPLAY with a
# fresh data folder and passes when it starts up with its defaults and draws
# its logo from the installed assets (the cyan tile at the toolbar's top).
set -uo pipefail
program=$1
work=$(mktemp -d)
trap 'kill "$pid" 2>/dev/null; wait "$pid" 2>/dev/null; rm -rf "$work"' EXIT
mkdir -m 700 "$work/runtime"
LOCALAPPDATA="$work/local" USERPROFILE="$work/profile" XDG_RUNTIME_DIR="$work/runtime" QT_QPA_PLATFORM=xcb \
  "$program" >"$work/out.txt" 2>&1 &
pid=$!
log="$work/local/Lumidraw/logs/lumidraw.log"
for _ in $(seq 200); do
  grep -q 'Startup complete in' "$log" 2>/dev/null && break
  kill -0 "$pid" 2>/dev/null || break
  sleep 0.1
done
if ! grep -q 'Startup complete in' "$log" 2>/dev/null; then
  echo "the installed program did not start:"; cat "$work/out.txt" "$log" 2>/dev/null; exit 1
fi
toolbar=""
for _ in $(seq 100); do
  toolbar=$(xdotool search --onlyvisible --name '^Lumidraw Toolbar$' 2>/dev/null | head -n1)
  [ -n "$toolbar" ] && break
  sleep 0.1
done
[ -n "$toolbar" ] || { echo "no toolbar window"; exit 1; }
sleep 0.5
eval "$(xdotool getwindowgeometry --shell "$toolbar")"
# The logo sits in the first 60 pixels of the toolbar; without the assets that
# area holds no cyan at all.
cyan=$(import -window root -crop "${WIDTH}x60+${X}+${Y}" png:- |
  convert png:- -fuzz 12% -fill white -opaque '#00bcd4' -fill black +opaque white -format '%[fx:round(mean*w*h)]' info:)
echo "cyan logo pixels: $cyan"
[ "$cyan" -ge 100 ] || { echo "the logo from the installed assets is not on the toolbar"; exit 1; }
echo "installed program started with its assets and defaults"
