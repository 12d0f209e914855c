#!/usr/bin/env bash
# Installs what is missing, builds everything with warnings as errors and runs every test;
# then builds again with AddressSanitizer and UndefinedBehaviorSanitizer and runs the tests
# once more; then builds the capture and the window with ThreadSanitizer and runs their tests
# with sound; then builds the program as Windows and macOS record (Qt Multimedia instead of
# libpulse) and runs every test that needs no sound server; then cross-builds the Windows
# program, its installer and its tests (scripts/build-windows.sh) and runs those under wine;
# then, on Debian 12, runs the Linux passes again on Debian 13 (Qt 6.8) and the Windows tests
# under its wine 10, in a Debian 13 root of the project's own (scripts/debian13.sh).
# The tests start and stop their own displays, buses, sound servers and wine.
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/setup.sh --test

jobs=$(nproc)
# Most tests spend their time waiting for sound in real time: at least four run at once, also
# on a machine with fewer cores.
test_jobs=$(( jobs < 4 ? 4 : jobs ))
# Where Qt for Windows is not built yet, it is built meanwhile at the lowest priority, for the
# Windows pass at the end: the tests spend most of their time waiting for sound in real time,
# with a core to spare. Its log is build/windows-qt.log.
qt_build=
if [ "${TESSARIL_SKIP_WINDOWS:-0}" != 1 ] && ! scripts/windows-qt.sh --check >/dev/null 2>&1; then
    scripts/setup.sh --windows
    mkdir -p build
    setsid nice -n 19 scripts/windows-qt.sh >build/windows-qt.log 2>&1 &
    qt_build=$!
    trap '[ -z "$qt_build" ] || kill -- -"$qt_build" 2>/dev/null || true' EXIT
fi
# Each pass says how long it took, so that the run's time can be followed from run to run.
pass_started=$SECONDS
pass_done() { echo "test.sh: $1 took $((SECONDS - pass_started)) s"; pass_started=$SECONDS; }
cmake -S . -B build -DTESSARIL_WERROR=ON >/dev/null
scripts/build.sh
ctest --test-dir build --output-on-failure -j"$test_jobs"
pass_done "the release pass"

if [ "${TESSARIL_SKIP_SANITIZERS:-0}" != 1 ]; then
    cmake -S . -B build-sanitize -DCMAKE_BUILD_TYPE=RelWithDebInfo -DTESSARIL_WERROR=ON \
          -DTESSARIL_SANITIZE=ON -DTESSARIL_TESTS=ON -DTESSARIL_BENCHMARKS=OFF >/dev/null
    cmake --build build-sanitize -j"$jobs"
    # The long runs (label long: memory over a day of blocks, the fault soak) measure memory and
    # recovery times, which the sanitizers' bookkeeping and slowness would swamp.
    ctest --test-dir build-sanitize --output-on-failure -j"$test_jobs" --label-exclude long
    pass_done "the AddressSanitizer and UndefinedBehaviorSanitizer pass"
fi

if [ "${TESSARIL_SKIP_THREAD_SANITIZER:-0}" != 1 ]; then
    # Where threads share sound: the capture and its tests, the window with live sound, and the
    # window's levels saved on a thread of their own.
    cmake -S . -B build-tsan -G "Unix Makefiles" -DCMAKE_BUILD_TYPE=RelWithDebInfo -DTESSARIL_WERROR=ON \
          -DTESSARIL_SANITIZE_THREAD=ON -DTESSARIL_TESTS=ON -DTESSARIL_BENCHMARKS=OFF -DTESSARIL_ANALYZER=OFF >/dev/null
    make -C build-tsan -j"$jobs" --no-print-directory tessaril_capture_unit_tests tessaril_pulse_state_tests tessaril_pulse_trouble_tests \
         tessaril_wave_input_tests tessaril_wave_input_recovery_tests tessaril_playback_tests tessaril_chosen_source_tests \
         Form1SoundTest SaveLevelsTest
    # Not the Qt Multimedia backend's cases: it has no thread of its own, and Qt Multimedia's
    # PulseAudio engine, not built with the sanitizer, shows races inside libpulse's threads.
    ctest --test-dir build-tsan --output-on-failure -j"$test_jobs" --tests-regex '^capture\.|^ui\.Form1SoundTest$|^ui\.SaveLevelsTest$' \
          --exclude-regex '^capture\.qt\.'
    pass_done "the ThreadSanitizer pass"
fi

if [ "${TESSARIL_SKIP_OTHER_PLATFORMS:-0}" != 1 ]; then
    # Only what the choice of recording changes: the capture, the window, the program and
    # their tests (the analysis and the analyser are the same in both builds).
    cmake -S . -B build-qtaudio -G "Unix Makefiles" -DTESSARIL_PULSE=OFF -DTESSARIL_WERROR=ON \
          -DTESSARIL_TESTS=ON -DTESSARIL_BENCHMARKS=OFF >/dev/null
    for folder in app tests/capture tests/ui tests/app; do
        make -C "build-qtaudio/$folder" -j"$jobs" --no-print-directory
    done
    ctest --test-dir build-qtaudio --output-on-failure -j"$test_jobs" --tests-regex '^(capture|ui|app)\.' \
          --label-exclude 'sound|long'
    pass_done "the Qt Multimedia pass"
fi

if [ "${TESSARIL_SKIP_WINDOWS:-0}" != 1 ]; then
    # Qt for Windows is built once (about half an hour on two cores) and kept outside the
    # checkout; a build started above is waited for, and one that failed is tried again here,
    # where its errors show.
    if [ -n "$qt_build" ]; then
        wait "$qt_build" || echo "test.sh: Qt for Windows did not build meanwhile (build/windows-qt.log); building it now"
        qt_build=
    fi
    scripts/build-windows.sh
    scripts/wine-tests.sh
    pass_done "the Windows pass"
fi

if [ "${TESSARIL_SKIP_DEBIAN13:-0}" != 1 ]; then
    # Where this machine is an older Debian; on Debian 13 itself the passes above were those.
    release=$(. /etc/os-release && echo "${ID:-}:${VERSION_ID:-0}")
    if [ "${release%%:*}" = debian ] && [ "${release#*:}" -lt 13 ] 2>/dev/null; then
        as_root=()
        [ "$(id -u)" -eq 0 ] || as_root=(sudo)
        # The sanitizers' passes find the same faults in the same code there, and are left out
        # unless TESSARIL_DEBIAN13_SANITIZERS=1; the release and Qt Multimedia passes show what
        # Qt 6.8, GCC 14 and PipeWire 1.4 change, and wine 10 records what is played.
        skip_sanitizers=1
        [ "${TESSARIL_DEBIAN13_SANITIZERS:-0}" = 1 ] && skip_sanitizers=0
        "${as_root[@]}" env TESSARIL_SKIP_SANITIZERS="$skip_sanitizers" TESSARIL_SKIP_THREAD_SANITIZER="$skip_sanitizers" \
            TESSARIL_SKIP_WINDOWS="${TESSARIL_SKIP_WINDOWS:-0}" TESSARIL_SKIP_OTHER_PLATFORMS="${TESSARIL_SKIP_OTHER_PLATFORMS:-0}" \
            scripts/debian13.sh
        pass_done "the Debian 13 passes"
    fi
fi
