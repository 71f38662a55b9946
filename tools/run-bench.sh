#!/bin/sh
# Runs every benchmark program in <build>/bench/ and prints, after each
# one's results, the peak resident memory of its whole run.
#
#     sh tools/run-bench.sh [build-dir] [benchmark options...]
#
# The options (e.g. --benchmark_filter=pixel) go to every program.  Ends
# with status 1 when a program fails or none is found.
set -u

build=${1:-build-bench}
[ $# -gt 0 ] && shift
dir="$build/bench"

if [ ! -d "$dir" ]; then
    echo "run-bench: $dir does not exist; build the benchmarks with 'make bench'" >&2
    exit 1
fi

# The peak resident memory of the whole run of a command, in KiB, into the
# file named first; the command's own status is kept.
measure() {
    out=$1
    shift
    if [ -x /usr/bin/time ]; then
        # GNU time adds a line of its own before the figure when the
        # command fails, so the figure is the last line.
        /usr/bin/time -f '%M' -o "$out" "$@"
    elif command -v python3 >/dev/null 2>&1; then
        python3 -c '
import resource, subprocess, sys
status = subprocess.call(sys.argv[2:])
with open(sys.argv[1], "w") as out:
    out.write("%d\n" % resource.getrusage(resource.RUSAGE_CHILDREN).ru_maxrss)
sys.exit(status if status >= 0 else 128 - status)
' "$out" "$@"
    else
        echo "not measured (neither /usr/bin/time nor python3 is there)" >"$out"
        "$@"
    fi
}

status=0
found=0
peakFile=$(mktemp) || exit 1
trap 'rm -f "$peakFile"' EXIT

for program in "$dir"/*; do
    [ -f "$program" ] && [ -x "$program" ] || continue
    found=1
    name=$(basename "$program")
    echo "== $name"
    : >"$peakFile"
    measure "$peakFile" "$program" "$@"
    rc=$?
    peak=$(tail -n 1 "$peakFile")
    case "$peak" in
        ''|*[!0-9]*) echo "== $name: peak memory of the whole run: ${peak:-not measured}" ;;
        *) echo "== $name: peak memory of the whole run: $peak KiB ($((peak / 1024)) MiB)" ;;
    esac
    if [ "$rc" -ne 0 ]; then
        echo "== $name FAILED (status $rc)" >&2
        status=1
    fi
    echo
done

if [ "$found" -eq 0 ]; then
    echo "run-bench: no benchmark programs in $dir" >&2
    exit 1
fi
exit $status
