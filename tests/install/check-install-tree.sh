#!/bin/sh
# Installs the build into a throw-away root, as a package would lay it out under /usr,
# and checks the tree the way a desktop does: the launcher's program and icon are there,
# the software-centre entry names the launcher and programs that exist, and both the
# launcher and the AppStream file pass their validators.
#
# usage: check-install-tree.sh BUILD_DIR
set -eu

build_dir=$1
source_dir=$(cd "$(dirname "$0")/../.." && pwd)
app_id=io.github.tessaril.Tessaril
work=$(mktemp -d "${TMPDIR:-/tmp}/tessaril-install.XXXXXX")
trap 'rm -rf "$work"' EXIT
trap 'exit 1' INT TERM
root=$work/root

failures=0
fail() {
    echo "FAIL: $*" >&2
    failures=$((failures + 1))
}

DESTDIR=$root cmake --install "$build_dir" --prefix /usr >"$work/install.log" 2>&1 || {
    cat "$work/install.log" >&2
    echo "FAIL: cmake --install" >&2
    exit 1
}

usr=$root/usr
desktop=$usr/share/applications/$app_id.desktop
metainfo=$usr/share/metainfo/$app_id.metainfo.xml

# Every file a user or a desktop reaches for, by the path it is looked up at.
for path in \
    bin/tessaril \
    bin/tessaril-analyze \
    share/applications/$app_id.desktop \
    share/icons/hicolor/scalable/apps/$app_id.svg \
    share/metainfo/$app_id.metainfo.xml; do
    [ -f "$usr/$path" ] || fail "missing /usr/$path"
done
for program in tessaril tessaril-analyze; do
    [ ! -f "$usr/bin/$program" ] || [ -x "$usr/bin/$program" ] || fail "/usr/bin/$program is not executable"
done
for page in tessaril tessaril-analyze; do
    ls "$usr"/share/man/man1/$page.1* >/dev/null 2>&1 || fail "missing man page /usr/share/man/man1/$page.1"
done
[ -f "$usr/share/doc/tessaril/changelog.gz" ] || fail "missing /usr/share/doc/tessaril/changelog.gz"

# The launcher, and each of its actions, must start an installed program and show an
# installed icon.
if [ -f "$desktop" ]; then
    exec_programs=$(sed -n 's/^Exec=\([^ ]*\).*/\1/p' "$desktop")
    [ -n "$exec_programs" ] || fail "the desktop entry has no Exec line"
    for exec_program in $exec_programs; do
        [ -x "$usr/bin/$exec_program" ] || fail "Exec=$exec_program is not an installed program"
    done
    grep -q '^Exec=tessaril --playback$' "$desktop" || fail "no launcher action records what is played (Exec=tessaril --playback)"
    icon=$(sed -n 's/^Icon=//p' "$desktop")
    [ -f "$usr/share/icons/hicolor/scalable/apps/$icon.svg" ] || fail "Icon=$icon has no installed icon"
    desktop-file-validate "$desktop" || fail "desktop-file-validate $desktop"
fi

# The AppStream entry passes the validator with nothing to say but pedantic hints (the id's
# capital, which is the GitHub project's own). Appstream before 1.0 does not know the
# <developer> tag that 1.0 asks for: there, that one note is let pass.
validate_metainfo() {  # FILE
    local status=0
    appstreamcli validate --pedantic --strict --no-net "$1" >"$work/appstream.log" 2>&1 || status=$?
    [ "$status" = 0 ] && return 0
    if appstreamcli --version | grep -q 'version: 0\.' &&
        [ "$(grep -cE '^[EWI]: ' "$work/appstream.log")" = 1 ] &&
        grep -qE '^I: [^ ]+ unknown-tag developer$' "$work/appstream.log"; then
        return 0
    fi
    cat "$work/appstream.log" >&2
    fail "appstreamcli validate --pedantic --strict $1"
}

# The software centre shows a picture of the project's own, from its homepage: a file of this
# checkout, at the size the entry gives.
check_screenshot() {  # FILE
    local homepage image width height path size
    homepage=$(sed -n 's:.*<url type="homepage">\(.*\)</url>.*:\1:p' "$1")
    image=$(sed -n 's:.*<image type="source" width="\([0-9]*\)" height="\([0-9]*\)">\(.*\)</image>.*:\1 \2 \3:p' "$1")
    [ -n "$homepage" ] && [ -n "$image" ] || { fail "no homepage, or no screenshot with its size"; return; }
    width=${image%% *}
    height=${image#* }
    path=${height#* }
    height=${height%% *}
    case "$path" in
        "$homepage/raw/main/"*) path=$source_dir/${path#"$homepage/raw/main/"} ;;
        *) fail "the screenshot $path is not under the homepage $homepage"; return ;;
    esac
    [ -f "$path" ] || { fail "the screenshot $path is not in the checkout"; return; }
    # A PNG's width and height: the first two numbers of its header chunk, big-endian.
    size=$(od -An -tu1 -j16 -N8 "$path" |
        awk '{print $1 * 16777216 + $2 * 65536 + $3 * 256 + $4, $5 * 16777216 + $6 * 65536 + $7 * 256 + $8}')
    [ "$size" = "$width $height" ] || fail "the screenshot $path is $size, the entry says $width $height"
}

# The AppStream entry must point at the installed launcher and programs.
if [ -f "$metainfo" ]; then
    launchable=$(sed -n 's:.*<launchable type="desktop-id">\(.*\)</launchable>.*:\1:p' "$metainfo")
    [ -f "$usr/share/applications/$launchable" ] || fail "launchable $launchable is not installed"
    sed -n 's:.*<binary>\(.*\)</binary>.*:\1:p' "$metainfo" >"$work/binaries"
    while read -r binary; do
        [ -x "$usr/bin/$binary" ] || fail "provided binary $binary is not installed"
    done <"$work/binaries"
    validate_metainfo "$metainfo"
    check_screenshot "$metainfo"
fi

if [ "$failures" -ne 0 ]; then
    echo "installed tree:" >&2
    (cd "$root" && find . -type f | sort) >&2
    exit 1
fi
echo "install tree OK"
