#!/bin/sh
# The quick start: writes a small sample worklist (called AE title "DEMO")
# under the build directory and runs the worklist server on it in the
# foreground, on port 11112 with verbose output, until Ctrl-C.
#
#   sh tools/demo.sh [build directory]      (`make demo` builds first)
set -e
ROOT=$(cd "$(dirname "$0")/.." && pwd)
BUILD=${1:-build}
case "$BUILD" in
  /*) ;;
  *) BUILD="$PWD/$BUILD" ;;
esac
PORT=11112
BASE="$BUILD/demo-worklist"

for program in ordersrv make_demo_worklist; do
  if [ ! -x "$BUILD/bin/$program" ]; then
    echo "demo: $BUILD/bin/$program is missing; run 'make demo' (or 'make build') first" >&2
    exit 1
  fi
done

echo "Sample worklist for the called AE title DEMO:"
"$BUILD/bin/make_demo_worklist" "$BASE/DEMO"

QUERY="node $ROOT/tools/demo/query_worklist.js 127.0.0.1 $PORT DEMO"
cat <<EOF

ordersrv now serves this worklist on port $PORT (base directory $BASE).
From another terminal:

  every entry:         $QUERY
  MR steps only:       $QUERY Modality=MR
  patients named Doe:  $QUERY 'PatientName=Doe*'
  one day:             $QUERY ScheduledProcedureStepStartDate=20240115
  C-ECHO:              gdcmscu --echo --call DEMO --aetitle DEMOSCU localhost $PORT
                       (gdcmscu 3.0 aborts when it exits, after the echo succeeded)

Any other called AE title is refused (no directory for it).  The query script
needs node and dcmjs-dimse, and the echo Debian's libgdcm-tools: 'make demo'
installs them (as 'make peers' does).  Stop the server with Ctrl-C.

EOF
exec "$BUILD/bin/ordersrv" +V -c "$BASE" "$PORT"
