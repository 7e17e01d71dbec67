#!/usr/bin/env bash
# Start-up time and resident memory of Lumidraw next to a minimal Qt window
# covering the same screen, on 1920x1080 and 3840x2160 Xvfb screens.
# Usage: startup_memory.sh <bin-dir>
set -uo pipefail
bin=$1
runs=${LUMIDRAW_BENCH_RUNS:-3}

now_ms() { echo $(( $(date +%s%N) / 1000000 )); }
rss_mb() { awk '/VmRSS/ { printf "%.1f", $2 / 1024 }' "/proc/$1/status" 2>/dev/null; }

start_x() {
  local fdfile; fdfile=$(mktemp)
  Xvfb -displayfd 3 -screen 0 "$1x24" -nolisten tcp 3>"$fdfile" 2>/dev/null &
  xpid=$!
  for _ in $(seq 50); do [ -s "$fdfile" ] && break; sleep 0.1; done
  export DISPLAY=":$(head -n1 "$fdfile")"; rm -f "$fdfile"
  openbox >/dev/null 2>&1 & wmpid=$!
  sleep 0.5
}
stop_x() { kill "$wmpid" "$xpid" 2>/dev/null; wait "$wmpid" "$xpid" 2>/dev/null; }

# Launches a program, waits for a visible window titled $2 and for the text $3
# on its standard error; prints "<ms> <pid>".
launch_and_wait() {
  local exe=$1 title=$2 marker=$3 err=$4
  local t0; t0=$(now_ms)
  "$exe" 2>"$err" &
  local pid=$!
  for _ in $(seq 1000); do
    if grep -q "$marker" "$err" 2>/dev/null && xdotool search --onlyvisible --name "$title" >/dev/null 2>&1; then
      echo "$(( $(now_ms) - t0 )) $pid"; return 0
    fi
    sleep 0.01
  done
  echo "timeout $pid"
}

draw_strokes() {
  local cmd=() i x y
  for i in $(seq 0 199); do
    x=$(( 300 + (i % 20) * 60 )); y=$(( 150 + (i / 20) * 80 ))
    cmd+=(mousemove "$x" "$y" mousedown 1)
    for step in 1 2 3 4 5 6 7 8; do cmd+=(mousemove $((x + step * 5)) $((y + step * 4))); done
    cmd+=(mouseup 1)
  done
  xdotool "${cmd[@]}"
}

for size in 1920x1080 3840x2160; do
  start_x "$size"
  for run in $(seq "$runs"); do
    data=$(mktemp -d)
    read -r base_ms base_pid < <(launch_and_wait "$bin/bench_minimal_window" "Minimal Overlay" "ready" "$data/minimal.err")
    sleep 0.3; base_rss=$(rss_mb "$base_pid")
    kill "$base_pid" 2>/dev/null; wait "$base_pid" 2>/dev/null

    read -r app_ms app_pid < <(LOCALAPPDATA=$data USERPROFILE=$data launch_and_wait "$bin/lumidraw" "Lumidraw Toolbar" "Startup complete" "$data/app.err")
    logged=$(grep -o 'Startup complete in [0-9.]*s' "$data/app.err" | head -n1)
    sleep 0.3; app_rss=$(rss_mb "$app_pid")
    xdotool key p; sleep 0.2
    draw_strokes; sleep 0.5
    drawn_rss=$(rss_mb "$app_pid")
    kill "$app_pid" 2>/dev/null; wait "$app_pid" 2>/dev/null

    # The same without the ink layer (every annotation painted as vectors).
    rm -rf "$data"; data=$(mktemp -d)
    read -r _ vec_pid < <(LUMIDRAW_INK_LAYER=0 LOCALAPPDATA=$data USERPROFILE=$data launch_and_wait "$bin/lumidraw" "Lumidraw Toolbar" "Startup complete" "$data/app.err")
    sleep 0.3; vec_rss=$(rss_mb "$vec_pid")
    xdotool key p; sleep 0.2
    draw_strokes; sleep 0.5
    vec_drawn_rss=$(rss_mb "$vec_pid")
    kill "$vec_pid" 2>/dev/null; wait "$vec_pid" 2>/dev/null

    printf '%s run %d: start-up %s ms (%s; minimal window %s ms, ratio %s) | RSS after start %s MB, after 200 strokes %s MB (minimal window %s MB, ratio %s) | without the ink layer: after start %s MB, after 200 strokes %s MB (layer/vectors %s)\n' \
      "$size" "$run" "$app_ms" "${logged:-no log line}" "$base_ms" \
      "$(awk -v a="$app_ms" -v b="$base_ms" 'BEGIN { if (b > 0) printf "%.2f", a / b; else print "n/a" }')" \
      "$app_rss" "$drawn_rss" "$base_rss" \
      "$(awk -v a="$drawn_rss" -v b="$base_rss" 'BEGIN { if (b > 0) printf "%.2f", a / b; else print "n/a" }')" \
      "$vec_rss" "$vec_drawn_rss" \
      "$(awk -v a="$drawn_rss" -v b="$vec_drawn_rss" 'BEGIN { if (b > 0) printf "%.2f", a / b; else print "n/a" }')"
    rm -rf "$data"
  done
  stop_x
done
