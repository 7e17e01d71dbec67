#!/usr/bin/env bash
# kill_during_save.sh <project_save_loop> [rounds]: kills a process that keeps
# saving a large project with SIGKILL at a random moment, round after round,
# and checks that the file is always one complete document, old or new.
set -euo pipefail
helper=$1
rounds=${2:-100}
dir=$(mktemp -d)
trap 'rm -rf "$dir"' EXIT
file="$dir/big.lumlog"
for ((round = 1; round <= rounds; ++round)); do
    "$helper" "$file" > "$dir/out" 2>/dev/null &
    pid=$!
    until grep -q ready "$dir/out" 2>/dev/null; do
        kill -0 "$pid" 2>/dev/null || { echo "round $round: the saving process ended on its own" >&2; exit 1; }
        sleep 0.02
    done
    sleep "0.$(printf '%03d' $((RANDOM % 1000)))"
    kill -9 "$pid"
    wait "$pid" 2>/dev/null || true
    if ! verdict=$("$helper" "$file" --check 2>/dev/null); then
        echo "round $round: $verdict" >&2
        exit 1
    fi
    leftovers=$(find "$dir" -name 'big.lumlog?*' | wc -l)
    echo "round $round: $verdict ($leftovers unfinished temporary file(s) beside it)"
done
