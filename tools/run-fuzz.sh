#!/bin/sh
# Runs the libFuzzer targets of a fuzz build (configured with clang and
# -DBUILD_FUZZ=ON), each for the given seconds on a fresh copy of its
# committed seed corpus, and fails when any target reports a finding (crash,
# sanitizer report, leak, time-out or memory blow-up).
#
#   sh tools/run-fuzz.sh <build-dir> [seconds-per-target] [target...]
#
# seconds defaults to 180; 0 only replays the committed seeds once (a quick
# regression check).  Without target names every built target runs.  Each
# run leaves its log, the corpus it grew and any failing input under
# <build-dir>/fuzz/<target>/; the grown corpus is never copied back.
# FUZZ_JOBS (default 1) runs that many targets at the same time.
#
# The CI smoke run is `sh tools/run-fuzz.sh --smoke`: it configures and
# builds build-fuzz with clang itself and runs every target for 60 seconds
# (FUZZ_SECONDS overrides that), FUZZ_JOBS (default 2) at a time.
set -u
cd "$(dirname "$0")/.."

if [ "${1:-}" = "--smoke" ]; then
  shift
  build=build-fuzz
  CC=clang CXX=clang++ cmake -S . -B "$build" -DBUILD_FUZZ=ON -DBUILD_TESTS=OFF >/dev/null || exit 1
  cmake --build "$build" -j "$(nproc 2>/dev/null || echo 4)" --target fuzz_targets >/dev/null || exit 1
  FUZZ_JOBS=${FUZZ_JOBS:-2} exec sh "$0" "$build" "${FUZZ_SECONDS:-60}" "$@"
fi

if [ $# -lt 1 ]; then
  echo "usage: $0 <build-dir> [seconds-per-target] [target...] | $0 --smoke [target...]" >&2
  exit 2
fi
build=$1
seconds=${2:-180}
[ $# -ge 2 ] && shift 2 || shift 1
jobs=${FUZZ_JOBS:-1}
case "$seconds" in
  ''|*[!0-9]*) echo "run-fuzz: seconds must be a whole number: $seconds" >&2; exit 2 ;;
esac
case "$jobs" in
  ''|*[!0-9]*|0) echo "run-fuzz: FUZZ_JOBS must be a positive whole number: $jobs" >&2; exit 2 ;;
esac

list="$build/tests/fuzz/targets.txt"
if [ $# -gt 0 ]; then
  targets="$*"
elif [ -f "$list" ]; then
  targets=$(cat "$list")
else
  echo "run-fuzz: no $list; configure $build with clang and -DBUILD_FUZZ=ON first" >&2
  exit 2
fi
if [ -z "$targets" ]; then
  echo "run-fuzz: no fuzz targets in $build (the compiler must be clang)" >&2
  exit 2
fi

# The longest input worth trying per target: a few PDUs, or a data set, file
# or dictionary of some hundred elements or lines, or a few index records.
max_len() {
  case "$1" in
    fuzz_acceptor|fuzz_requestor|fuzz_print_handler) echo 65536 ;;
    fuzz_image_index) echo 34304 ;;  # eight index records
    *) echo 16384 ;;
  esac
}

export ASAN_OPTIONS="${ASAN_OPTIONS:-detect_leaks=1}"
export UBSAN_OPTIONS="${UBSAN_OPTIONS:-print_stacktrace=1:halt_on_error=1}"

# Runs one target and writes its verdict line to <out>/result; the first
# word is "ok" or "FAIL".
run_one() {
  t=$1
  exe="$build/tests/fuzz/$t"
  seeds="tests/fuzz/corpus/$t"
  out="$build/fuzz/$t"
  mkdir -p "$out"
  if [ ! -x "$exe" ]; then
    echo "FAIL $t: $exe is not built" >"$out/result"
    return
  fi
  rm -rf "$out/corpus" "$out/findings"
  mkdir -p "$out/corpus" "$out/findings"
  [ -d "$seeds" ] && cp "$seeds"/* "$out/corpus/" 2>/dev/null
  log="$out/fuzz.log"
  if [ "$seconds" -eq 0 ]; then
    "$exe" -runs=0 -close_fd_mask=3 -artifact_prefix="$out/findings/" "$out/corpus" >"$log" 2>&1
  else
    "$exe" -max_total_time="$seconds" -timeout=10 -rss_limit_mb=2048 -max_len="$(max_len "$t")" \
      -close_fd_mask=3 -print_final_stats=1 -artifact_prefix="$out/findings/" "$out/corpus" >"$log" 2>&1
  fi
  rc=$?
  runs=$(sed -n 's/^stat::number_of_executed_units: *//p' "$log" | tail -n 1)
  rate=$(sed -n 's/^stat::average_exec_per_sec: *//p' "$log" | tail -n 1)
  cov=$(grep -o 'cov: [0-9]*' "$log" | tail -n 1)
  if [ "$rc" -ne 0 ]; then
    {
      echo "FAIL $t (exit $rc): see $log"
      grep -E '^(==[0-9]+==ERROR|SUMMARY|.*runtime error|.*ERROR: libFuzzer|fuzz_)' "$log" | head -n 5
      ls "$out/findings" 2>/dev/null | sed 's/^/  finding: /'
    } >"$out/result"
  elif [ "$seconds" -eq 0 ]; then
    echo "ok   $t: $(ls "$out/corpus" | wc -l) seeds replayed" >"$out/result"
  else
    echo "ok   $t: ${runs:-?} runs, ${rate:-?} exec/s, ${cov:-cov: ?}, corpus $(ls "$out/corpus" | wc -l)" \
      >"$out/result"
  fi
}

running=0
for t in $targets; do
  rm -f "$build/fuzz/$t/result"
  if [ "$jobs" -eq 1 ]; then
    run_one "$t"
    cat "$build/fuzz/$t/result"
  else
    run_one "$t" &
    running=$((running + 1))
    if [ "$running" -ge "$jobs" ]; then
      wait
      running=0
    fi
  fi
done
wait

failed=""
for t in $targets; do
  result="$build/fuzz/$t/result"
  [ "$jobs" -eq 1 ] || cat "$result" 2>/dev/null || echo "FAIL $t: no result"
  case "$(head -n 1 "$result" 2>/dev/null)" in
    ok*) ;;
    *) failed="$failed $t" ;;
  esac
done

if [ -n "$failed" ]; then
  echo "run-fuzz: findings in:$failed" >&2
  exit 1
fi
exit 0
