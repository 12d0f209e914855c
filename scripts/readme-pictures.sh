#!/usr/bin/env bash
# Remakes every picture the README shows: the window showing music (docs/window.png, through
# scripts/screenshot.sh; also the software centre's screenshot, at the size the metainfo gives)
# and tessaril-analyze's two pictures (scripts/example-picture.sh).
# The music is from asterisk-moh-opsound-wav, which scripts/setup.sh --test installs.
# usage: scripts/readme-pictures.sh [BUILD_DIR]   (default build; nothing is built here)
set -euo pipefail
cd "$(dirname "$0")/.."
build=${1:-build}
music=/usr/share/asterisk/moh/macroform-cold_day.wav
[ -f "$music" ] || { echo "no $music: install asterisk-moh-opsound-wav (scripts/setup.sh --test)" >&2; exit 1; }
scripts/screenshot.sh "$build/app/tessaril" --music "$music" --start 95 --seconds 6 --window --out docs/window.png
echo "wrote docs/window.png ($(du -k docs/window.png | cut -f1) kB)"
scripts/example-picture.sh "$build"
