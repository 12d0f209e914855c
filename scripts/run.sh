#!/usr/bin/env bash
# Installs what is missing, builds, and starts Tessaril on the current display.
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/setup.sh --run
scripts/build.sh tessaril tessaril-analyze
exec build/app/tessaril "$@"
