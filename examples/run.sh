#!/usr/bin/env bash
# Preprocesses the example with zkcpp, compiles the result with the system C
# compiler and runs it.
#   examples/run.sh ZKCPP      (ZK_EMULATOR, if set, is put before ZKCPP)
set -euo pipefail
if [ $# -ne 1 ]; then
  echo "usage: examples/run.sh path/to/zkcpp" >&2
  exit 2
fi
zkcpp=$1
here=$(cd "$(dirname "$0")" && pwd)
tmp=$(mktemp -d)
trap 'rm -rf "$tmp"' EXIT

for f in main shapes; do
  # shellcheck disable=SC2086
  ${ZK_EMULATOR:-} "$zkcpp" -I "$here/include" -D VERBOSE -D SCALE=3 -o "$tmp/$f.i" "$here/$f.c"
done
echo "---- main.c after zkcpp"
cat "$tmp/main.i"
cc -o "$tmp/example" "$tmp/main.i" "$tmp/shapes.i"
echo "---- output"
"$tmp/example"
