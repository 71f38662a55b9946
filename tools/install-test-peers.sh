#!/bin/sh
# Installs the independent DICOM peers that the tests run against, where they
# are missing: Debian's python3-pydicom with python3-numpy and libgdcm-tools
# (needs root), the image reader python3-pil that checks the image writers'
# files, and npm's dcmjs-dimse into tests/e2e/peers from its lock file.
set -e
cd "$(dirname "$0")/.."

missing=""
/usr/bin/python3 -c 'import pydicom' 2>/dev/null || missing="$missing python3-pydicom"
/usr/bin/python3 -c 'import PIL' 2>/dev/null || missing="$missing python3-pil"
/usr/bin/python3 -c 'import numpy' 2>/dev/null || missing="$missing python3-numpy"
command -v gdcmdump >/dev/null 2>&1 || missing="$missing libgdcm-tools"
command -v node >/dev/null 2>&1 || missing="$missing nodejs"
command -v npm >/dev/null 2>&1 || missing="$missing npm"
if [ -n "$missing" ]; then
  if [ "$(id -u)" = 0 ] && command -v apt-get >/dev/null 2>&1; then
    echo "installing test peers:$missing"
    apt-get update -qq
    DEBIAN_FRONTEND=noninteractive apt-get install -y -qq $missing >/dev/null
  else
    echo "warning: missing test peers:$missing (install them; the tests that need them are skipped)"
  fi
fi

if command -v npm >/dev/null 2>&1 && [ ! -d tests/e2e/peers/node_modules/dcmjs-dimse ]; then
  (cd tests/e2e/peers && npm ci --no-audit --no-fund --loglevel=error)
fi
