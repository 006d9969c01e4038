#!/usr/bin/env bash
# The browser tests of pixmar.html, in Debian's headless Chromium through
# puppeteer-core (pinned in package.json and its lock file; it downloads no
# browser).
#   tests/web/run.sh PIXMAR_HTML NATIVE_BUILD_DIR
set -euo pipefail
here="$(cd "$(dirname "$0")" && pwd)"
html="$(realpath "$1")"
native="$(realpath "$2")"
cd "$here"
if [[ ! -d node_modules/puppeteer-core ]] || [[ package-lock.json -nt node_modules/.package-lock.json ]]; then
  PUPPETEER_SKIP_DOWNLOAD=1 npm ci --no-audit --no-fund --loglevel=error
fi
# Node's own test runner; each test has its own time limit.
exec node page_test.js "$html" "$native" "$here/../../samples"
