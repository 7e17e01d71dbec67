#!/usr/bin/env bash
# scripts/check_layers on small trees: it must fail on every kind of folder
# cycle (naming the include lines that close it) and pass one-way trees.
set -u
checker=${1:?usage: check_layers_cases.sh <scripts/check_layers>}
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
failures=0

# tree <name> <file>=<included name>... : files with one #include each.
tree() {
  local root=$work/$1
  shift
  for spec in "$@"; do
    local file=${spec%%=*} included=${spec#*=}
    mkdir -p "$(dirname "$root/$file")"
    [ -n "$included" ] && printf '#pragma once\n#include "%s"\n' "$included" >>"$root/$file" || : >>"$root/$file"
  done
  echo "$root"
}

# expect <name> <exit code> <text the output must hold> <file>=<include>...
expect() {
  local name=$1 code=$2 text=$3
  shift 3
  local root output status
  root=$(tree "$name" "$@")
  output=$("$checker" "$root" 2>&1)
  status=$?
  if [ "$status" -ne "$code" ] || ! grep -qF -- "$text" <<<"$output"; then
    echo "FAIL $name: exit $status (wanted $code), output:"
    echo "$output" | sed 's/^/    /'
    failures=$((failures + 1))
  else
    echo "ok   $name"
  fi
}

expect "two folders include each other" 1 "a/x.cpp:2: #include \"b/y.h\"" \
  a/x.cpp=b/y.h b/y.h= b/y.cpp=a/x.h a/x.h=
expect "a cycle through three folders" 1 "include cycle between folders: a -> b -> c -> a" \
  a/x.h=b/y.h b/y.h=c/z.h c/z.h=a/w.h a/w.h=
expect "a cycle through a relative include" 1 "b/y.cpp:2: #include \"../a/x.h\"" \
  a/x.cpp=b/y.h b/y.h= b/y.cpp=../a/x.h a/x.h=
expect "a folder including only itself and below" 0 "no include cycle between the 2 folders" \
  a/x.cpp=a/x.h a/x.h=b/y.h b/y.h= b/y.cpp=b/y.h
expect "generated and top-level files are left out" 0 "no include cycle between the 2 folders" \
  a/x.cpp=config.h main.cpp=a/x.h a/x.h=b/y.h b/y.cpp=main.cpp b/y.h=

[ "$failures" -eq 0 ]
