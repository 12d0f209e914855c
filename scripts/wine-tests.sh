#!/usr/bin/env bash
# Runs the Windows build's tests (build-windows/, from scripts/build-windows.sh) under the wine
# of this machine: wine 8 on Debian 12; wine 10 on Debian 13 (scripts/debian13.sh), which
# also records what is played, so the cases of what is played run there too. Each wine
# version keeps a prefix of its own in the build folder. CTest's arguments pass through.
set -euo pipefail
cd "$(dirname "$0")/.."
[ -f build-windows/CTestTestfile.cmake ] || {
    echo "wine-tests: no Windows build in build-windows/: scripts/build-windows.sh makes it" >&2
    exit 1
}
command -v wine >/dev/null || { echo "wine-tests: wine is missing: scripts/setup.sh --wine installs it" >&2; exit 1; }
echo "wine-tests: $(wine --version)"
# Four at once, whatever the cores: the tests mostly wait for sound and for wine, and with many
# more, wine programs starting together now and then fail to make their first window
# ("CreateWindow() for QEventDispatcherWin32 internal window failed").
jobs=4
exec ctest --test-dir build-windows --output-on-failure -j"$jobs" "$@"
