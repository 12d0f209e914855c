#!/bin/bash
# An upgrade under wine from the previous version, which kept no list of its files: its
# installer (previous_installer.nsi, built here from this build's files plus files it shipped
# and this version does not) is installed silently, then this build's installer over it. The
# folder then holds exactly this build's files, the Start-menu entries and the entry in the
# list of installed programs are this build's. Installed again over an installation whose list
# names a file this build does not ship, that file goes too; and the uninstaller leaves nothing.
#
#   installer_upgrade_under_wine.sh WINE_RUN BUILD_DIR
set -u
here=$(cd "$(dirname "$0")" && pwd)
. "$here/wine_installer_fixture.sh" "$1" "$2"
# What the previous version shipped and this one does not: a DLL beside the program, and a
# plugin in a folder of its own that must go with it.
readonly PreviousOnly=(Qt6Network.dll imageformats/qjpeg.dll)

# --- the previous version's installer, made as its build script made it -------------------
previous=$work/previous
mkdir -p "$previous"
cp -rL "$build/dist" "$previous/dist"
for file in "${PreviousOnly[@]}"; do
    mkdir -p "$(dirname "$previous/dist/$file")"
    echo "shipped by the previous version" >"$previous/dist/$file"
done
{
    (cd "$previous/dist" && find . -type f | sed 's|^\./||; s|/|\\|g') | while read -r file; do
        echo "    Delete \"\$INSTDIR\\$file\""
    done
    (cd "$previous/dist" && find . -mindepth 1 -type d | sort -r | sed 's|^\./||; s|/|\\|g') | while read -r folder; do
        echo "    RMDir \"\$INSTDIR\\$folder\""
    done
} >"$previous/uninstall-files.nsh"
makensis -V2 -DVERSION=0.1.0 -DDIST="$previous/dist" -DICON="$build/desktop/windows/tessaril.ico" \
         -DOUTFILE="$previous/Tessaril-0.1.0-setup.exe" "$here/previous_installer.nsi" >"$previous/makensis.log" 2>&1 ||
    { cat "$previous/makensis.log"; echo "FAIL: the previous version's installer cannot be made"; exit 1; }

# --- the previous version, installed ---------------------------------------------------------
"$wine_run" "$previous/Tessaril-0.1.0-setup.exe" /S /AllUsers >"$work/previous-setup.log" 2>&1 ||
    fail "the previous version's installer ended with status $?"
for file in "${PreviousOnly[@]}" tessaril.exe uninstall.exe; do
    [ -f "$installed/$file" ] || fail "the previous version did not install $file"
done
[ ! -e "$installed/installed-files.txt" ] || fail "the previous version already kept a list of its files"
has_key || fail "the previous version is not in the list of installed programs"

# --- this version over it ------------------------------------------------------------------
started=$EPOCHREALTIME
"$wine_run" "$setup" /S /AllUsers >"$work/setup.log" 2>&1 || fail "the installer ended with status $?"
echo "upgraded in $(seconds_since "$started") s"
check_installation "after the upgrade"
[ ! -e "$installed/imageformats" ] || fail "the previous version's plugin folder stayed"

# --- and a version with a list over one with a list: the earlier list goes ----------------
# As a later version would find this one: a file it listed that the new one does not ship, and
# a file somebody left in the folder, which is not the installer's to remove.
echo "listed by the earlier version" >"$installed/Qt6Sql.dll"
{ printf 'Qt6Sql.dll\r\n'; cat "$installed/installed-files.txt"; } >"$work/listed" && mv "$work/listed" "$installed/installed-files.txt"
echo "left by hand" >"$installed/notes.txt"
started=$EPOCHREALTIME
"$wine_run" "$setup" /S /AllUsers >>"$work/setup.log" 2>&1 || fail "installing again ended with status $?"
echo "installed again in $(seconds_since "$started") s"
[ -f "$installed/notes.txt" ] || fail "installing again removed a file it had not installed"
rm -f "$installed/notes.txt"
check_installation "after installing over a listed installation"

# --- the uninstaller leaves nothing ----------------------------------------------------------
started=$EPOCHREALTIME
"$wine_run" "$installed/uninstall.exe" /S /AllUsers >"$work/uninstall.log" 2>&1 || fail "the uninstaller ended with status $?"
check_uninstalled "uninstalling after the upgrade"
echo "uninstalled in $(seconds_since "$started") s"

[ "$failures" -eq 0 ] && echo "PASS installer upgrade"
exit $((failures > 0))
