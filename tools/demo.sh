#!/bin/sh
# Runs the main job on the bundled sample data.
BUILD=${1:-build}
if [ -x "$BUILD/bin/ordersrv" ]; then
  exec "$BUILD/bin/ordersrv" -h
fi
echo "the worklist server is not built yet; the libraries and tests are:"
ls "$BUILD"/tests/*/test_* 2>/dev/null
