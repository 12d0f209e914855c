#!/usr/bin/env bash
# Configures build/ (Release) with every part switched on and builds the given targets,
# or everything. Usage: scripts/build.sh [TARGET...]
set -euo pipefail
cd "$(dirname "$0")/.."
cmake -S . -B build -DCMAKE_BUILD_TYPE=Release -DTESSARIL_GUI=ON -DTESSARIL_TESTS=ON -DTESSARIL_BENCHMARKS=ON >/dev/null
targets=()
for target in "$@"; do targets+=(--target "$target"); done
cmake --build build -j"$(nproc)" "${targets[@]}"
