#!/usr/bin/env bash
# Installs what building, running and testing Tessaril need on Debian or Ubuntu, and only
# what is missing. Usage: scripts/setup.sh [--run | --test | --bench | --windows]
#   --run   the build tools and libraries (default)
#   --test  also what the tests start: private sound servers (PulseAudio, PipeWire), a virtual
#           X screen, a headless Wayland compositor, the accessibility bus, validators
#   --bench also what the cost benchmarks compare and profile with: cava, xterm, perf
#   --windows what the Windows build and its tests under wine need: mingw-w64, wine, NSIS
#   --wine  only what running a Windows build's tests under wine needs (scripts/wine-tests.sh)
set -euo pipefail

build_packages=(cmake g++ make pkg-config qt6-base-dev qt6-multimedia-dev qt6-qpa-plugins qt6-wayland
                libgl-dev libsndfile1-dev libogg-dev libsoxr-dev libcli11-dev libpulse-dev libgtest-dev libbenchmark-dev)
test_packages=(ccache pulseaudio pulseaudio-utils pipewire pipewire-pulse wireplumber dbus xvfb xauth xdotool xclip imagemagick
               weston at-spi2-core python3-pyatspi
               desktop-file-utils appstream dpkg-dev file fonts-dejavu-core lintian
               sound-theme-freedesktop oxygen-sounds deepin-sound-theme gnome-audio alsa-utils asterisk-moh-opsound-wav)
bench_packages=(cava xterm linux-perf)
# The Windows build (scripts/build-windows.sh) and its tests under wine.
windows_packages=(cmake ninja-build ccache g++ dpkg-dev qt6-base-dev g++-mingw-w64-x86-64-posix gcc-mingw-w64-x86-64-posix
                  googletest librsvg2-bin imagemagick nsis wine wine64 xvfb xauth xdotool xclip
                  pulseaudio pulseaudio-utils)
# Running a Windows build made elsewhere: wine, the displays and sound its tests start, and the
# tools they read the program with.
wine_packages=(cmake wine wine64 nsis python3 xvfb xauth xdotool xclip imagemagick fonts-dejavu-core
               pulseaudio pulseaudio-utils)

packages=("${build_packages[@]}")
case "${1:---run}" in
    --run) ;;
    --test) packages+=("${test_packages[@]}") ;;
    --bench) packages+=("${test_packages[@]}" "${bench_packages[@]}") ;;
    --windows) packages=("${windows_packages[@]}") ;;
    --wine) packages=("${wine_packages[@]}") ;;
    *) echo "usage: $0 [--run | --test | --bench | --windows | --wine]" >&2; exit 2 ;;
esac

missing=()
for p in "${packages[@]}"; do
    dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || missing+=("$p")
done
[ ${#missing[@]} -eq 0 ] && exit 0

echo "Installing: ${missing[*]}"
sudo=()
if [ "$(id -u)" -ne 0 ]; then
    command -v sudo >/dev/null || { echo "setup: need root or sudo to install ${missing[*]}" >&2; exit 1; }
    sudo=(sudo)
fi
export DEBIAN_FRONTEND=noninteractive
"${sudo[@]}" apt-get update -q
"${sudo[@]}" apt-get install -y -q --no-install-recommends "${missing[@]}"
