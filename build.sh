#!/usr/bin/env bash
# Builds and checks the project on a Debian machine.
#   ./build.sh demo   install the few packages it needs, build the libraries, zkcpp
#                     and the demonstration programs (no tests), run them, install
#                     the libraries and build and run examples/lines against them
#   ./build.sh test   install what is missing, build every preset, run every test,
#                     then run each fuzzer for 30 seconds
#   ./build.sh fuzz [SECONDS]   build the fuzz preset and run each fuzzer for
#                     SECONDS (default 300); new inputs are kept in build/fuzz-corpus
#   ./build.sh build [PRESET...]   build the given presets (default: all)
#   ./build.sh coverage   build the amd64 tests with gcov counters (coverage
#                     preset), run them and write a line and branch summary of
#                     the product code to build/coverage-report/summary.txt and
#                     an HTML report to build/coverage-report/index.html
#   ./build.sh bench  build the benchmarks at distribution flags (bench-distro
#                     preset) and optimised (bench preset), run both, each case
#                     on every CPU in turn, and write docs/performance.md
#                     (ZK_BENCH_REPETITIONS, default 9)
set -uo pipefail
cd "$(dirname "$0")"

PRESETS=(amd64 i386 armhf asan i386-asan tsan)
FUZZERS=(format utf fields bio cpp)
DEMO_PACKAGES=(cmake ninja-build g++ pkg-config lowdown groff-base)
PACKAGES=(cmake ninja-build gcc g++ pkg-config make
  g++-i686-linux-gnu libc6-i386 lib32stdc++6 lib32gcc-s1
  g++-arm-linux-gnueabihf qemu-user
  googletest libbenchmark-dev libfmt-dev abigail-tools
  util-linux iproute2
  lowdown groff-base man-db lintian dpkg-dev file
  clang libclang-rt-14-dev)
COVERAGE_PACKAGES=(gcovr)

log() { printf '== %s\n' "$*"; }

# Installs each missing Debian package of those named; says nothing when all
# are present.
ensure_packages() {
  local missing=() p
  for p in "$@"; do
    dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q 'install ok installed' || missing+=("$p")
  done
  [ ${#missing[@]} -eq 0 ] && return 0
  local sudo=()
  [ "$(id -u)" -eq 0 ] || sudo=(sudo)
  log "installing ${missing[*]}"
  "${sudo[@]}" env DEBIAN_FRONTEND=noninteractive apt-get update -qq >/dev/null &&
    "${sudo[@]}" env DEBIAN_FRONTEND=noninteractive apt-get install -y -qq --no-install-recommends "${missing[@]}" >/dev/null ||
    { echo "build.sh: could not install ${missing[*]}" >&2; exit 1; }
}

build_preset() {
  local preset=$1
  log "configure $preset"
  cmake --preset "$preset" >"build/$preset.configure.log" 2>&1 ||
    { cat "build/$preset.configure.log"; return 1; }
  log "build $preset"
  cmake --build --preset "$preset"
}

test_preset() {
  local preset=$1
  build_preset "$preset" || return 1
  log "test $preset"
  ctest --preset "$preset"
}

cmd_test() {
  local failed=() p
  for p in "${PRESETS[@]}"; do
    test_preset "$p" || failed+=("$p")
  done
  cmd_fuzz 30 || failed+=(fuzz)
  if [ ${#failed[@]} -ne 0 ]; then
    log "FAILED: ${failed[*]}"
    return 1
  fi
  log "all presets passed: ${PRESETS[*]}; fuzzers: ${FUZZERS[*]}"
}

# Runs every fuzzer for $1 seconds from its seeds in fuzz/corpus and what
# earlier runs found; a crash, a timeout or a sanitizer report fails the run
# and leaves the input in build/fuzz-crashes.
cmd_fuzz() {
  local seconds=$1 failed=() f
  build_preset fuzz || return 1
  mkdir -p build/fuzz-crashes
  for f in "${FUZZERS[@]}"; do
    local work=build/fuzz-corpus/$f logf=build/fuzz-$f.log opts=()
    mkdir -p "$work"
    # The preprocessor reports every error in the input on standard error.
    [ "$f" = cpp ] && opts=(-close_fd_mask=2)
    # The words of the input's language (verbs, directives), for mutations.
    [ -f "fuzz/dict/$f.dict" ] && opts+=(-dict="fuzz/dict/$f.dict")
    log "fuzz $f for ${seconds}s"
    if build/fuzz/fuzz/$f-fuzz "$work" "fuzz/corpus/$f" -max_total_time="$seconds" -timeout=25 \
      -rss_limit_mb=2048 -max_len=16384 -print_final_stats=1 -artifact_prefix="build/fuzz-crashes/$f-" \
      "${opts[@]}" >"$logf" 2>&1; then
      grep -h '^stat::number_of_executed_units' "$logf" | sed 's/^stat::number_of_executed_units: */   executions: /'
    else
      tail -n 60 "$logf"
      failed+=("$f")
    fi
  done
  if [ ${#failed[@]} -ne 0 ]; then
    log "FAILED fuzzers: ${failed[*]} (inputs in build/fuzz-crashes)"
    return 1
  fi
}

cmd_demo() {
  build_preset demo || return 1
  local bin=build/demo prefix=$PWD/build/demo/zk
  log "format demonstration"
  # Its zkmain returns to the library's main, which ends with exits("main").
  "$bin/demos/format-demo/format-demo" || true
  log "line-length, on a short line and on one longer than its 15 characters"
  echo hello | "$bin/demos/line-length/line-length"
  echo 'the quick brown fox' | "$bin/demos/line-length/line-length"
  log "preprocess examples/ with zkcpp, compile and run"
  ./examples/run.sh "$bin/cmd/cc/zkcpp" || return 1
  log "install into $prefix, then build examples/lines/lines.c with pkg-config and run it"
  rm -rf "$prefix"
  cmake --install "$bin" --prefix "$prefix" >/dev/null || return 1
  cp examples/lines/lines.c "$prefix/" &&
    (export PKG_CONFIG_PATH=$prefix/lib/pkgconfig && cd "$prefix" &&
      cc -std=c11 -o lines lines.c $(pkg-config --cflags --libs zk-portlib zk-bufferedio)) || return 1
  # It runs on the installed shared objects, in a prefix the loader does not search.
  printf 'héllo wörld\n\n☺ x\n' | LD_LIBRARY_PATH=$prefix/lib "$prefix/lines"
  log "pair-counter: run $bin/demos/pair-counter/pair-counter in two terminals (see README.md)"
}

# Line and branch coverage of the product code (not the tests, benchmarks,
# fuzzers or the docs' examples) over the amd64 tests. Counters of earlier runs are cleared first.
cmd_coverage() {
  local dir=build/coverage report=build/coverage-report
  build_preset coverage || return 1
  find "$dir" -name '*.gcda' -delete
  # Objects a source no longer builds keep notes of its old lines, which
  # gcovr would merge with the new ones: both go.
  ninja -C "$dir" -t cleandead >/dev/null
  find "$dir" -name '*.gcno' | while read -r g; do [ -f "${g%.gcno}.o" ] || rm -f "$g"; done
  log "test coverage"
  # The preset leaves out install/consumers: the installed archives carry the
  # gcov counters, which a consumer built as the README says does not link.
  # Its build turns the formatter's forced inlining off (-Dalways_inline=unused
  # makes the attribute a no-op): gcc counts each inlined copy of a helper as
  # branches of its own, so one room check of the writer stood for 442 pairs.
  # Out of line, every helper's branches count once per template instance.
  # That build lets the linker keep the writer's slow path from the object
  # that defines __fmtflush, where --wrap cannot see its calls, so the one
  # test counting them that way (RuneEmit.ByteSinkAsksForRoomOnlyNearTheEnd)
  # is skipped here; every other preset runs it. Counters are atomic because
  # tests run threads: racing increments gave gcov negative counts.
  ctest --preset coverage || return 1
  rm -rf "$report" && mkdir -p "$report"
  log "coverage report in $report"
  # Branches the compiler adds for exceptions it never throws are left out,
  # and so are those of assertions that only fail on a broken invariant.
  # Only build/coverage is searched for counters: the subproject test links
  # the checkout into the build folder, and a build folder outside the
  # checkout would otherwise be searched through that link a second time.
  # The pair counter runs in its tests but never exits: they end it with
  # SIGKILL (the sudden death it survives), so gcov never writes its
  # counters and the file would read as never run. It is left out.
  gcovr --root . --object-directory "$dir" \
    --exclude 'tests/' --exclude 'bench/' --exclude 'fuzz/' --exclude 'examples/' --exclude 'build/' \
    --exclude 'demos/pair-counter/' \
    --exclude-throw-branches --exclude-unreachable-branches \
    --txt "$report/summary.txt" --html-details "$report/index.html" --print-summary "$dir" || return 1
  cat "$report/summary.txt"
}

# The benchmarks take minutes and want a quiet machine: never part of test.
# The same cases run twice: with the libraries built as a distribution builds
# them (bench-distro: dpkg-buildflags' defaults, the program linked against the
# shared objects), then optimised (bench, the archives), whose report puts the
# first run's ratios beside its own.
cmd_bench() {
  local p
  for p in bench-distro bench; do
    log "configure $p"
    cmake --preset "$p" >"build/$p.configure.log" 2>&1 ||
      { cat "build/$p.configure.log"; return 1; }
    log "build $p"
    cmake --build --preset "$p" --target zkbench bench_report_test || return 1
  done
  ctest --test-dir build/bench/bench --output-on-failure || return 1
  mkdir -p docs
  # Repetitions in random order: this machine has slow and fast moments that
  # would otherwise fall on one side of a comparison. The console shows only
  # their aggregates; the report takes its medians and spreads from each one.
  local args=(--benchmark_repetitions="${ZK_BENCH_REPETITIONS:-9}" --benchmark_enable_random_interleaving=true
    --benchmark_display_aggregates_only=true --benchmark_min_time=0.1)
  log "run the benchmarks at distribution flags (load average $(cut -d' ' -f1-3 /proc/loadavg))"
  build/bench-distro/bench/zkbench "${args[@]}" --report=build/bench-distro/performance.md || return 1
  log "run the benchmarks optimised (load average $(cut -d' ' -f1-3 /proc/loadavg))"
  build/bench/bench/zkbench "${args[@]}" --report=docs/performance.md \
    --beside=build/bench-distro/performance.md
}

mkdir -p build
case "${1:-}" in
  test) ensure_packages "${PACKAGES[@]}"; cmd_test ;;
  demo) ensure_packages "${DEMO_PACKAGES[@]}"; cmd_demo ;;
  bench) ensure_packages "${PACKAGES[@]}"; cmd_bench ;;
  coverage) ensure_packages "${PACKAGES[@]}" "${COVERAGE_PACKAGES[@]}"; cmd_coverage ;;
  fuzz) ensure_packages "${PACKAGES[@]}"; cmd_fuzz "${2:-300}" ;;
  build) ensure_packages "${PACKAGES[@]}"; shift; for p in "${@:-${PRESETS[@]}}"; do build_preset "$p" || exit 1; done ;;
  *) echo "usage: ./build.sh demo | test | bench | coverage | fuzz [seconds] | build [preset...]" >&2; exit 2 ;;
esac
