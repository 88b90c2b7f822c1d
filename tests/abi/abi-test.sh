#!/bin/sh
# Compares a shared object's ABI with its committed baseline: an incompatible
# change (a function or variable gone, a changed type or record layout)
# fails; a compatible one, such as an added function, passes and is shown.
#   abi-test.sh <baseline.abi> <shared object> <public header dir>...
set -u
baseline=$1 so=$2
shift 2
headers=''
for dir in "$@"; do
  [ -d "$dir" ] && headers="$headers --hd2 $dir"
done
# shellcheck disable=SC2086
report=$(abidiff --no-default-suppression --fail-no-debug-info --drop-private-types --exported-interfaces-only $headers \
  "$baseline" "$so" 2>&1)
status=$?
[ -n "$report" ] && printf '%s\n' "$report"
# abidiff's status is a set of bits: 1 error, 2 usage error, 4 a change,
# 8 an incompatible change.
if [ $((status & 11)) -ne 0 ]; then
  echo "$so: the ABI differs incompatibly from $baseline (abidiff status $status)." >&2
  echo "An incompatible change needs a new ABI number; see docs/versioning.md." >&2
  exit 1
fi
[ $((status & 4)) -ne 0 ] && echo "$so: compatible change against $baseline (see docs/versioning.md)"
exit 0
