#!/bin/sh
# Compares a shared object's ABI with its committed baseline: any change to
# what the baseline holds (a function or variable gone, a changed type or
# record layout) fails; added functions and variables pass.
#   abi-test.sh <baseline.abi> <shared object>
set -u
baseline=$1 so=$2
# abidiff's status is a set of bits: 1 error, 2 usage error, 4 a change that
# may break programs, 8 one that does; additions are left out of it.
report=$(abidiff --no-default-suppression --fail-no-debug-info --exported-interfaces-only --no-added-syms \
  "$baseline" "$so" 2>&1)
status=$?
printf '%s\n' "$report"
if [ $status -ne 0 ]; then
  echo "$so: its ABI differs from $baseline (abidiff status $status)." >&2
  echo "An incompatible change needs a new ABI number; see docs/versioning.md." >&2
  exit 1
fi
