#!/bin/sh
# The print demo: makes a Stored Print film of four image boxes (images
# included, with pydicom) and the configuration and image index it needs
# under the build directory, starts the test print SCP on a loopback port,
# prints the film with spoolrun in printer mode, and writes what the
# printer received as one portable graymap per image box.
#
#   sh tools/demo-print.sh [build directory]    (`make demo-print` builds first)
set -e
ROOT=$(cd "$(dirname "$0")/.." && pwd)
BUILD=${1:-build}
case "$BUILD" in
  /*) ;;
  *) BUILD="$PWD/$BUILD" ;;
esac
DEMO="$BUILD/demo-print"
PYTHON=/usr/bin/python3

for program in spoolrun make_demo_index; do
  if [ ! -x "$BUILD/bin/$program" ]; then
    echo "demo-print: $BUILD/bin/$program is missing; run 'make demo-print' (or 'make build') first" >&2
    exit 1
  fi
done
if ! "$PYTHON" -c 'import pydicom, numpy' 2>/dev/null; then
  echo "demo-print: $PYTHON lacks pydicom and numpy; 'make peers' installs them" >&2
  exit 1
fi
if ! command -v node >/dev/null 2>&1 || [ ! -d "$ROOT/tests/e2e/peers/node_modules/dcmjs-dimse" ]; then
  echo "demo-print: node and dcmjs-dimse are missing; 'make peers' installs them" >&2
  exit 1
fi

rm -rf "$DEMO"
mkdir -p "$DEMO/db" "$DEMO/received" "$DEMO/spool"

echo "Film and images (pydicom):"
"$PYTHON" "$ROOT/tools/demo/make_print_film.py" film "$DEMO" > "$DEMO/objects.txt"
sed 's/^/  /' "$DEMO/objects.txt"
# shellcheck disable=SC2046
"$BUILD/bin/make_demo_index" "$DEMO/db" $(cat "$DEMO/objects.txt")

# The print SCP runs until its standard input closes: a FIFO that this
# script holds open for writing.
mkfifo "$DEMO/printscp.in"
node "$ROOT/tests/e2e/peers/printscp.js" --annotation-box --save "$DEMO/received" \
  < "$DEMO/printscp.in" > "$DEMO/printscp.log" 2>&1 &
SCP=$!
exec 3> "$DEMO/printscp.in"
trap 'exec 3>&-; kill $SCP 2>/dev/null || true' EXIT INT TERM
PORT=""
for _ in $(seq 1 100); do
  PORT=$(sed -n 's/.*"event":"listening","port":\([0-9]*\).*/\1/p' "$DEMO/printscp.log")
  [ -n "$PORT" ] && break
  sleep 0.1
done
if [ -z "$PORT" ]; then
  echo "demo-print: the print SCP did not start:" >&2
  cat "$DEMO/printscp.log" >&2
  exit 1
fi

cat > "$DEMO/spoolrun.cfg" <<EOF
# spoolrun's configuration for the print demo
[[GENERAL]]
[NETWORK]
AETITLE = DEMO_SPOOLER
[DATABASE]
DIRECTORY = $DEMO/db
[PRINT]
DIRECTORY = $DEMO/spool

[[COMMUNICATION]]
[DEMO_PRINTER]
TYPE = PRINTER
DESCRIPTION = the test print SCP (dcmjs-dimse)
HOSTNAME = 127.0.0.1
PORT = $PORT
AETITLE = PRINT_SCP
SUPPORTS12BIT = yes
ANNOTATION = yes
TIMEOUT = 30
EOF

echo
echo "Printing $DEMO/film.dcm on the print SCP at 127.0.0.1:$PORT:"
"$BUILD/bin/spoolrun" -v -c "$DEMO/spoolrun.cfg" --label "print demo" "$DEMO/film.dcm"

exec 3>&-
wait $SCP 2>/dev/null || true
trap - EXIT INT TERM

echo
echo "What the printer received, one graymap per image box:"
"$PYTHON" "$ROOT/tools/demo/make_print_film.py" graymaps "$DEMO/received" "$DEMO"
cat <<EOF

View them with any image viewer that reads PGM (display, eog, gimp, or
'pnmtopng film-box-1.pgm > box1.png').  The print SCP's events are in
$DEMO/printscp.log, the DICOM image boxes in $DEMO/received/.
EOF
