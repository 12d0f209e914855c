#!/usr/bin/env bash
# Remakes the example pictures of tessaril-analyze --png (docs/analyser.md; the README shows
# one) from recordings that Debian's sound packages install (scripts/setup.sh --test installs
# them): a ringing telephone from sound-theme-freedesktop and four minutes of music from
# asterisk-moh-opsound-wav.
# usage: scripts/example-picture.sh [BUILD_DIR]   (default build)
set -euo pipefail
cd "$(dirname "$0")/.."
build=${1:-build}
tool=$build/tools/tessaril-analyze
[ -x "$tool" ] || { echo "no $tool: build first (cmake --build $build --target tessaril-analyze)" >&2; exit 1; }

draw() {  # package, recording, picture
    [ -f "$2" ] || { echo "no $2: install $1 (scripts/setup.sh --test)" >&2; exit 1; }
    # Run from the recording's folder, so the title names the file and not this machine's path.
    (cd "$(dirname "$2")" && "$OLDPWD/$tool" --png "$OLDPWD/$3" "$(basename "$2")")
    echo "wrote $3"
}
mkdir -p docs
draw sound-theme-freedesktop /usr/share/sounds/freedesktop/stereo/phone-incoming-call.oga docs/analyze-phone.png
draw asterisk-moh-opsound-wav /usr/share/asterisk/moh/macroform-cold_day.wav docs/analyze-music.png
