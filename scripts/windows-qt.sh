#!/usr/bin/env bash
# Builds Qt for Windows (qtbase: Core, Gui, Widgets, Test) with mingw-w64 from Debian's own
# source package of the host's Qt, so the host's moc, rcc and uic serve the cross build. The
# result is kept in a cache folder outside the checkout, named by the Qt version and a hash of
# the configure line and the toolchain file, and is reused while it is there. Prints the
# folder's path as its last line.
#   TESSARIL_CACHE   where the cache lives (default ~/.cache/tessaril)
#   --check          only say (exit status 0) whether the cache already holds this build
# Needs the mingw-w64 compilers, cmake, ninja and dpkg-dev (scripts/build-windows.sh installs them).
set -euo pipefail
here=$(cd "$(dirname "$0")/.." && pwd)
toolchain=$here/cmake/mingw-w64.cmake
cache=${TESSARIL_CACHE:-$HOME/.cache/tessaril}

# The host Qt's Debian version, e.g. 6.4.2+dfsg-10: the source must be the very same.
debian_version=$(dpkg-query -W -f='${Version}' qt6-base-dev)
qt_version=${debian_version%%+*}
qt_version=${qt_version%%-*}

configure_options=(
    -xplatform win32-g++ -qt-host-path /usr -release -shared -optimize-size
    -nomake examples -nomake tests
    -no-opengl -no-dbus -no-icu -no-direct2d -no-feature-directwrite3 -no-feature-tabletevent
    -no-feature-sql -no-feature-network -no-feature-printsupport -no-feature-concurrent
    -no-feature-xml -no-feature-vulkan
    -qt-zlib -qt-pcre -qt-libpng -no-libjpeg -qt-harfbuzz -qt-freetype -qt-doubleconversion
)
key=$( { echo "$debian_version"; printf '%s\n' "${configure_options[@]}"; cat "$toolchain"; } | sha256sum | cut -c1-12)
prefix=$cache/qt-$qt_version-mingw-$key

if [ -f "$prefix/.complete" ]; then
    echo "$prefix"
    exit 0
fi
[ "${1:-}" != --check ] || exit 1

work=$cache/qt-build-$key
rm -rf "$work" "$prefix"
mkdir -p "$work/apt/lists/partial" "$work/source"
start=$(date +%s)

# A private apt configuration with a deb-src entry: the machine's own sources stay as they are.
codename=$(. /etc/os-release && echo "${VERSION_CODENAME:-bookworm}")
mirror=http://deb.debian.org/debian
if [ -f /etc/apt/sources.list.d/debian.sources ]; then
    mirror=$(awk '/^URIs:/ {print $2; exit}' /etc/apt/sources.list.d/debian.sources)
fi
printf 'deb-src %s %s main\ndeb-src %s %s-updates main\n' "$mirror" "$codename" "$mirror" "$codename" \
    >"$work/apt/sources.list"
apt_private=(-o "Dir::Etc::sourcelist=$work/apt/sources.list" -o "Dir::Etc::sourceparts=-"
             -o "Dir::State::Lists=$work/apt/lists" -o "APT::Get::List-Cleanup=0")
echo "windows-qt: fetching the source of qt6-base $debian_version" >&2
apt-get "${apt_private[@]}" update -q >&2
(cd "$work/source" && apt-get "${apt_private[@]}" source -q "qt6-base=$debian_version" >&2)
source_dir=$(find "$work/source" -mindepth 1 -maxdepth 1 -type d -name 'qt6-base-*' | head -n1)

echo "windows-qt: configuring and building (about half an hour on two cores)" >&2
mkdir -p "$work/build"
(
    cd "$work/build"
    "$source_dir/configure" -prefix "$prefix" "${configure_options[@]}" \
        -- -G Ninja -DCMAKE_TOOLCHAIN_FILE="$toolchain" -DQT_HOST_PATH_CMAKE_DIR=/usr/lib/x86_64-linux-gnu/cmake
    cmake --build . --parallel "$(nproc)"
    cmake --install .
) >"$work/build.log" 2>&1 || { tail -n 40 "$work/build.log" >&2; echo "windows-qt: the build failed; the log is $work/build.log" >&2; exit 1; }

{ echo "qt6-base $debian_version"; printf '%s\n' "${configure_options[@]}"; } >"$prefix/.complete"
rm -rf "$work"
echo "windows-qt: built in $(( $(date +%s) - start )) s, $(du -sh "$prefix" | cut -f1) installed" >&2
echo "$prefix"
