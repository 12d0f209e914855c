#!/bin/sh
# Builds the libFuzzer targets in build-fuzz and runs each for SECONDS (default 60).
# Usage: scripts/fuzz.sh [SECONDS [FUZZER...]]   (fuzzers: fuzz_band_analyser fuzz_sound_file)
# Corpora grow in build-fuzz/corpus/<fuzzer>; crashing inputs land in build-fuzz/artifacts.
# Keep any crash that was fixed in tests/fuzz/regressions: CTest replays those through the tool.
set -eu

seconds=${1:-60}
[ $# -gt 0 ] && shift
wanted=${*:-fuzz_band_analyser fuzz_sound_file}
root=$(cd "$(dirname "$0")/.." && pwd)
build="$root/build-fuzz"
sanitizers="-fsanitize=fuzzer-no-link,address,undefined -fno-sanitize-recover=undefined -fno-omit-frame-pointer"

CC=clang CXX=clang++ cmake -S "$root" -B "$build" -DCMAKE_BUILD_TYPE=RelWithDebInfo \
    -DTESSARIL_FUZZ=ON -DTESSARIL_GUI=OFF -DTESSARIL_TESTS=OFF -DTESSARIL_BENCHMARKS=OFF \
    -DCMAKE_C_FLAGS="$sanitizers" -DCMAKE_CXX_FLAGS="$sanitizers" >/dev/null
cmake --build "$build" -j2 --target fuzz_band_analyser fuzz_sound_file fuzz_seed_corpus

fuzzers="$build/tests/fuzz"
mkdir -p "$build/corpus/fuzz_band_analyser" "$build/corpus/fuzz_sound_file" "$build/artifacts"
"$fuzzers/fuzz_seed_corpus" "$build/corpus/fuzz_sound_file"
# Whole blocks of sound give the band fuzzer a start beyond short inputs.
cp "$build/corpus/fuzz_sound_file/u8.wav" "$build/corpus/fuzz_sound_file/s16-stereo.wav" \
    "$build/corpus/fuzz_band_analyser/"

status=0
run() {
    name=$1
    shift
    case " $wanted " in *" $name "*) ;; *) return 0 ;; esac
    echo "== $name for $seconds s"
    # Earlier findings go in first, so a fix that came undone shows at once.
    "$fuzzers/$name" -max_total_time="$seconds" -timeout=20 -print_final_stats=1 \
        -artifact_prefix="$build/artifacts/$name-" "$@" \
        "$build/corpus/$name" "$root/tests/fuzz/regressions" || status=1
}
# Any length up to a little over a block from the start: the analysis reads 4100 samples.
run fuzz_band_analyser -max_len=4500 -len_control=0
run fuzz_sound_file -max_len=32768
exit $status
