#!/bin/sh
# Checks that a shared object carries its SONAME and exports exactly the
# functions and variables that its public headers declare, each with a
# symbol version. The list is read from the headers by the C compiler
# (-aux-info for functions, the preprocessed headers for extern variables).
#   exports-test.sh <cc> <shared object> <soname> <library> <include root>...
# The library's headers are <include root>/<library>/*.h.
set -eu
cc=$1 so=$2 soname=$3 lib=$4
shift 4
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

# One translation unit that includes every header of the library.
dirs='' includes=''
for root in "$@"; do
  dirs="$dirs $root/$lib" includes="$includes -I$root"
  for h in "$root/$lib"/*.h; do
    [ -e "$h" ] && printf '#include "%s"\n' "$h"
  done
done >"$work/all.c"
[ -s "$work/all.c" ] || { echo "no headers for $lib in $*" >&2; exit 1; }

# The headers' own text, told from the C library's by the line markers.
pattern=$(printf '%s\n' $dirs | sed 's/[.[\*^$]/\\&/g' | paste -sd'|')
# shellcheck disable=SC2086
"$cc" $includes -fsyntax-only -aux-info "$work/aux" -x c "$work/all.c"
# Prototypes (NC; NF is a definition, such as a static inline function).
grep -E "^/\\* ($pattern)/[^:]*:[0-9]+:NC \\*/" "$work/aux" |
  sed -E 's|^/\*[^*]*\*/ ||' | grep -v '^static ' |
  sed -e 's/ (.*//' -e 's/.*[^A-Za-z0-9_]//' >"$work/functions"
# Variables: the statements of the headers that begin with extern.
# shellcheck disable=SC2086
"$cc" $includes -E -x c "$work/all.c" | awk -v pattern="^($pattern)/" '
  /^# [0-9]+ "/ { file = $3; gsub(/"/, "", file); ours = file ~ pattern; next }
  ours { text = text " " $0 }
  END {
    n = split(text, stmts, /[;{}]/)
    for (i = 1; i <= n; i++) {
      s = stmts[i]
      if (s !~ /^[ \t]*extern[ \t]/) continue
      if (match(s, /\([ \t]*\*[ \t]*[A-Za-z_][A-Za-z0-9_]*[ \t]*\)/)) {
        s = substr(s, RSTART, RLENGTH); gsub(/[()* \t]/, "", s)
      } else if (s !~ /\(/) {
        sub(/[ \t]*(\[.*|=.*)$/, "", s); sub(/.*[^A-Za-z0-9_]/, "", s)
      } else continue
      print s
    }
  }' >"$work/variables"
# zkmain is declared for the program to define: the library calls it.
cat "$work/functions" "$work/variables" | grep -vx zkmain | sort -u >"$work/declared"

# What the shared object defines for others, and with which version.
readelf --dyn-syms -W "$so" | awk '$1 ~ /^[0-9]+:$/ && $7 != "UND" && $7 != "ABS" &&
  ($5 == "GLOBAL" || $5 == "WEAK") && $6 == "DEFAULT" { print $8 }' >"$work/exported"
sed 's/@.*//' "$work/exported" | sort -u >"$work/names"
status=0
if ! diff -u "$work/declared" "$work/names" >"$work/diff"; then
  echo "$so: exported symbols (+) against the headers' declarations (-):" >&2
  grep -E '^[-+][^-+]' "$work/diff" >&2
  status=1
fi
if grep -v '@@ZK_' "$work/exported" >"$work/unversioned"; then
  echo "$so: exported without a version: $(cat "$work/unversioned")" >&2
  status=1
fi
got=$(readelf -d "$so" | sed -n 's/.*Library soname: \[\(.*\)\]/\1/p')
if [ "$got" != "$soname" ]; then
  echo "$so: SONAME '$got', wanted '$soname'" >&2
  status=1
fi
[ $status -eq 0 ] && echo "$so: $(wc -l <"$work/names") symbols, SONAME $soname"
exit $status
