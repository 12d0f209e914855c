#!/usr/bin/env bash
# Builds Tessaril for 64-bit Windows on Debian or Ubuntu: installs what is missing (mingw-w64
# with the posix thread model, wine, NSIS), builds Qt for Windows once into a cache outside the
# checkout (scripts/windows-qt.sh), cross-builds the program and its tests into build-windows/,
# and leaves there
#   dist/                       tessaril.exe with every DLL and Qt plugin it needs beside it
#   Tessaril-VERSION-setup.exe  an installer (per user or for all users, Start-menu entries,
#                               uninstaller; refuses while Tessaril runs, upgrades in place)
# Usage: scripts/build-windows.sh [--no-installer]
set -euo pipefail
cd "$(dirname "$0")/.."
here=$(pwd)

scripts/setup.sh --windows
qt=$(scripts/windows-qt.sh | tail -n1)
build=build-windows
mingw=x86_64-w64-mingw32

cmake -S . -B "$build" -G Ninja -DCMAKE_TOOLCHAIN_FILE="$here/cmake/mingw-w64.cmake" \
      -DTESSARIL_WINDOWS_QT="$qt" -DCMAKE_PREFIX_PATH="$qt" -DQT_HOST_PATH=/usr \
      -DCMAKE_BUILD_TYPE=Release -DTESSARIL_WERROR=ON >/dev/null
cmake --build "$build" -j"$(nproc)"

# dist/: the program, then every DLL it imports that is not Windows' own, found where the
# cross build keeps them, then the same for what those import. Qt's plugins go by the Qt
# modules deployed: Gui needs its platform plugin, Widgets its styles.
dll_dirs=("$qt/bin" "/usr/lib/gcc/$mingw/$(ls /usr/lib/gcc/$mingw | grep posix | sort -V | tail -n1)" "/usr/$mingw/lib")
dist=$build/dist
rm -rf "$dist"
mkdir -p "$dist"
cp "$build/app/tessaril.exe" "$dist/"
declare -A plugin_folders=([Qt6Gui.dll]="platforms" [Qt6Widgets.dll]="styles")
imports_of() { "$mingw-objdump" -p "$1" | sed -n 's/^\s*DLL Name: //p'; }
find_dll() {
    local name=$1 dir
    for dir in "${dll_dirs[@]}"; do
        [ -f "$dir/$name" ] && { echo "$dir/$name"; return 0; }
    done
    return 1
}
queue=("$dist/tessaril.exe")
while [ ${#queue[@]} -gt 0 ]; do
    binary=${queue[0]}
    queue=("${queue[@]:1}")
    while read -r name; do
        [ -n "$name" ] && [ ! -f "$dist/$name" ] || continue
        path=$(find_dll "$name") || continue  # Windows' own
        cp "$path" "$dist/$name"
        queue+=("$dist/$name")
        for folder in ${plugin_folders[$name]:-}; do
            mkdir -p "$dist/$folder"
            for plugin in "$qt/plugins/$folder"/*.dll; do
                [ "$(basename "$plugin")" = qoffscreen.dll ] && continue  # for tests only
                [ "$(basename "$plugin")" = qminimal.dll ] && continue
                cp "$plugin" "$dist/$folder/"
                queue+=("$dist/$folder/$(basename "$plugin")")
            done
        done
    done < <(imports_of "$binary")
done
"$mingw-strip" --strip-unneeded "$dist"/*.dll "$dist"/*/*.dll "$dist/tessaril.exe"
cp LICENSE "$dist/LICENSE.txt"
echo "build-windows: $dist holds $(find "$dist" -type f | wc -l) files, $(du -sh "$dist" | cut -f1)"

if [ "${1:-}" != --no-installer ]; then
    # What the installer puts in the program's folder, kept there as installed-files.txt: the
    # uninstaller and later upgrades remove exactly these. Files first, then the folders,
    # deepest first and marked by a trailing backslash; Windows' line ends.
    {
        (cd "$dist" && find . -type f | sort | sed 's|^\./||; s|/|\\|g')
        (cd "$dist" && find . -mindepth 1 -type d | sort -r | sed 's|^\./||; s|/|\\|g; s|$|\\|')
    } | sed 's/$/\r/' >"$build/installed-files.txt"
    version=$(sed -n 's/^project(Tessaril VERSION \([0-9.]*\).*/\1/p' CMakeLists.txt)
    makensis -V2 -DVERSION="$version" -DDIST="$here/$dist" -DICON="$here/$build/desktop/windows/tessaril.ico" \
             -DFILE_LIST="$here/$build/installed-files.txt" -DRUNNING_MARK_NSH="$here/$build/desktop/windows/running-mark.nsh" \
             -DOUTFILE="$here/$build/Tessaril-$version-setup.exe" desktop/windows/tessaril.nsi >"$build/makensis.log" || { cat "$build/makensis.log" >&2; exit 1; }
    echo "build-windows: $build/Tessaril-$version-setup.exe, $(du -h "$build/Tessaril-$version-setup.exe" | cut -f1)"
fi
