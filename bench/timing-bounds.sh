#!/bin/bash
# The capture's and the window's timings against their bounds: how soon sound is heard again
# after the server restarts, a source comes back or the default changes, how long the event loop
# goes unanswered under a burst of blocks. The tests print these figures every time and hold
# them to their bounds only here (TESSARIL_TIMING_BOUNDS=1), so that they pass on a machine many
# times slower than the one a bound was set on. Run it on a quiet machine.
#
# usage: timing-bounds.sh [BUILD [WINDOWS_BUILD]]
#   BUILD          the Linux build (default: build)
#   WINDOWS_BUILD  the Windows build, run under wine (default: build-windows, if it is there)
set -uo pipefail
cd "$(dirname "$0")/.."
build=${1:-build}
windows=${2:-build-windows}
export TESSARIL_TIMING_BOUNDS=1
status=0
# The cases with bounds: the recovery and what-is-played cases, the window under a burst.
ctest --test-dir "$build" --output-on-failure -V -R '^capture\.(recovery|playback)\.|^ui\.Form1SoundTest$' 2>&1 |
    grep -E 'QINFO|Passed|Failed|FAIL!|tests passed' || status=1
if [ -f "$windows/CTestTestfile.cmake" ]; then
    ctest --test-dir "$windows" --output-on-failure -V -R '^capture\.wasapi\.' 2>&1 |
        grep -E ' s (after|of)|Passed|Failed|FAIL|tests passed' || status=1
fi
exit $status
