#!/bin/sh
# Builds the Debian package from a complete build into a throw-away folder and checks it with
# lintian as Debian would: no errors and no warnings. No overrides are shipped; the only tags
# left are lintian's informational ones (hardening flags, the .comment section).
#
# usage: check-package.sh BUILD_DIR
set -eu

build_dir=$1
work=$(mktemp -d "${TMPDIR:-/tmp}/tessaril-package.XXXXXX")
trap 'rm -rf "$work"' EXIT
trap 'exit 1' INT TERM

cpack -G DEB --config "$build_dir/CPackConfig.cmake" -B "$work" >"$work/cpack.log" 2>&1 || {
    cat "$work/cpack.log" >&2
    echo "FAIL: cpack -G DEB" >&2
    exit 1
}
deb=$(find "$work" -maxdepth 1 -name 'tessaril_*.deb' | head -n 1)
[ -n "$deb" ] || { echo "FAIL: cpack made no .deb" >&2; exit 1; }

# lintian warns once that it runs as root (a container); that is about the run, not the package.
if ! lintian --fail-on error,warning --display-level '>=warning' "$deb"; then
    echo "FAIL: lintian found errors or warnings in $(basename "$deb")" >&2
    exit 1
fi
echo "lintian OK: $(basename "$deb")"
