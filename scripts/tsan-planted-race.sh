#!/usr/bin/env bash
# Shows that the ThreadSanitizer pass of scripts/test.sh catches a race between the sound
# thread and the window's thread. A scratch copy of the committed sources gets a plain int
# that both threads increment with nothing in between (the sound thread when it hands blocks
# on, the window's thread when it takes them); the capture's test then fails with the
# sanitizer's report. The same copy without the counter passes again.
# Usage: scripts/tsan-planted-race.sh [FOLDER]   (default build-tsan-planted; replaced)
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/setup.sh --test

work=$(realpath -m "${1:-build-tsan-planted}")
jobs=$(nproc)
rm -rf "$work"
mkdir -p "$work/src"
git archive HEAD | tar -x -C "$work/src"

plant() {
    python3 - "$work/src/capture" <<'PLANT'
import sys
folder = sys.argv[1]

def edit(name, anchor, added, after_anchor=None):
    path = f"{folder}/{name}"
    text = open(path).read()
    start = text.index(after_anchor) if after_anchor else 0
    at = text.index(anchor, start) + len(anchor)
    open(path, "w").write(text[:at] + added + text[at:])

edit("WaveInput.h", "bool recording = false;\n", "    int handedOn = 0;  // planted: both threads write it, nothing orders them\n")
edit("WaveInput.cpp", "o->deliver(s); }, Qt::QueuedConnection);\n", "        ++owner->handedOn;  // planted, on the sound thread\n")
edit("WaveInput.cpp", "deliveryPosted = false;\n", "    ++handedOn;  // planted, on the window's thread\n",
     after_anchor="void WaveInput::deliver(")
PLANT
}

run() {  # builds and runs the capture's test on the shared sound server; its output in $1
    make -C "$work/build" -j"$jobs" --no-print-directory tessaril_wave_input_tests >/dev/null
    ctest --test-dir "$work/build" --output-on-failure --tests-regex '^capture\.WaveInput$' >"$1" 2>&1
}

cmake -S "$work/src" -B "$work/build" -G "Unix Makefiles" -DCMAKE_BUILD_TYPE=RelWithDebInfo -DTESSARIL_WERROR=ON \
      -DTESSARIL_SANITIZE_THREAD=ON -DTESSARIL_TESTS=ON -DTESSARIL_BENCHMARKS=OFF -DTESSARIL_ANALYZER=OFF >/dev/null

cp "$work/src/capture/WaveInput.h" "$work/src/capture/WaveInput.cpp" "$work"
plant
echo "With the planted counter:"
diff -u "$work/WaveInput.h" "$work/src/capture/WaveInput.h" || true
diff -u "$work/WaveInput.cpp" "$work/src/capture/WaveInput.cpp" || true
if run "$work/planted.log"; then
    echo "tsan-planted-race: the test passed with the planted race" >&2
    exit 1
fi
if ! grep -q 'WARNING: ThreadSanitizer: data race' "$work/planted.log"; then
    cat "$work/planted.log" >&2
    echo "tsan-planted-race: the test failed without a race report" >&2
    exit 1
fi
echo
echo "The sanitizer's report ($work/planted.log):"
sed -n '/WARNING: ThreadSanitizer/,/^SUMMARY/p' "$work/planted.log" | sed -n '1,/^SUMMARY/p'

cp "$work/WaveInput.h" "$work/WaveInput.cpp" "$work/src/capture"
if ! run "$work/clean.log"; then
    cat "$work/clean.log" >&2
    echo "tsan-planted-race: the test failed without the planted race" >&2
    exit 1
fi
echo
echo "Without the planted counter the test passes ($work/clean.log)."
