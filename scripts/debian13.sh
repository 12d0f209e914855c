#!/usr/bin/env bash
# A Debian 13 (trixie) machine of the project's own, to build and test on the current stable
# Debian (Qt 6.8, GCC 14, PipeWire 1.4, appstream 1.0, wine 10) from this Debian 12 machine.
#
# The first run makes a minimal Debian 13 root with debootstrap from Debian's own archive
# (half a minute here) and keeps it, with a pristine copy, in the cache outside the checkout
# where Qt for Windows is kept. Each run then starts a command in that root with the checkout
# bound in at the same path, in a mount namespace of its own: proc, sys, dev and dev/pts from
# this machine, and a private dev/shm, /tmp and /run. Every mount goes with the namespace when
# the command ends, however it ends, and any process it left behind is stopped.
#
# Inside, nothing is set up by hand: the project's own scripts install what they need with
# apt-get, as on a fresh Debian 13 machine. The builds there have folders of their own (in the
# cache), so this machine's build/ and the root's never mix.
#
# Usage: scripts/debian13.sh [--fresh] [COMMAND [ARGUMENT...]]
#   no command   the README's test command without its Windows pass (which would need Qt for
#                Windows built from Debian 13's Qt), then this machine's Windows build's tests
#                under wine 10, which records what is played (scripts/build-windows.sh first)
#   --fresh      start again from the pristine root, as a machine with nothing installed
#   --windows [CTEST ARGUMENT...]
#                only the Windows build's tests under wine 10
#   COMMAND      run in the checkout inside the root, e.g. `bash` or `scripts/run.sh`
#   TESSARIL_CACHE  the cache (default ~/.cache/tessaril); TESSARIL_* variables pass through
#                (TESSARIL_SKIP_WINDOWS=1 leaves out the Windows tests, the test command's
#                other TESSARIL_SKIP_* its passes)
# Needs root (debootstrap, chroot and mounts) and the package debootstrap (installed if missing).
set -euo pipefail
here=$(cd "$(dirname "$0")/.." && pwd)
cache=${TESSARIL_CACHE:-$HOME/.cache/tessaril}
store=$cache/debian13
root=$store/root
pristine=$store/pristine.tar
suite=trixie

if [ "$(id -u)" -ne 0 ]; then
    echo "debian13: needs root, for debootstrap, chroot and the mounts of the root: run it as root or with sudo" >&2
    exit 1
fi

fresh=0
windows_only=0
while [ $# -gt 0 ]; do
    case "$1" in
        --fresh) fresh=1; shift ;;
        --windows) windows_only=1; shift ;;
        --help|-h) sed -n '2,/^set -euo/p' "$0" | sed '$d; s/^# \{0,1\}//'; exit 0 ;;
        --) shift; break ;;
        *) break ;;
    esac
done
command=("$@")

started=$SECONDS
mkdir -p "$store"
exec 9>"$store.lock"
flock -n 9 || { echo "debian13: another run uses $root; waiting for it" >&2; flock 9; }

# The pristine root: made once with debootstrap, kept as one archive.
if [ ! -f "$pristine" ]; then
    command -v debootstrap >/dev/null || {
        echo "debian13: installing debootstrap" >&2
        DEBIAN_FRONTEND=noninteractive apt-get install -y -q --no-install-recommends debootstrap >&2
    }
    work=$store/making
    rm -rf "$work"
    echo "debian13: making a minimal Debian 13 root with debootstrap (half a minute here; longer on a slow mirror)" >&2
    debootstrap --variant=minbase --include=ca-certificates,sudo,git "$suite" "$work" >"$store/debootstrap.log" 2>&1 \
        || { tail -n 20 "$store/debootstrap.log" >&2; echo "debian13: debootstrap failed; the log is $store/debootstrap.log" >&2; exit 1; }
    # Packages fetched inside are kept in the cache (below), not in the root.
    rm -f "$work"/var/cache/apt/archives/*.deb
    tar -C "$work" -cf "$pristine.new" .
    mv "$pristine.new" "$pristine"
    rm -rf "$root"
    mv "$work" "$root"
    echo "debian13: root made in $((SECONDS - started)) s" >&2
elif [ "$fresh" = 1 ] || [ ! -d "$root/usr" ]; then
    echo "debian13: a fresh root from the pristine copy" >&2
    rm -rf "$root" "$store/builds"
    mkdir -p "$root"
    tar -C "$root" -xf "$pristine"
fi

# This machine's name servers and hosts, for apt-get inside.
cp -L /etc/resolv.conf "$root/etc/resolv.conf"
cp /etc/hosts "$root/etc/hosts"

# What the command in the root sees of the checkout's builds: folders of its own, except the
# Windows build, which is this machine's (made against Debian 12's Qt, run under the root's wine).
build_folders=(build build-sanitize build-tsan build-qtaudio)
builds=$store/builds/$(printf '%s' "$here" | sha256sum | cut -c1-12)  # one set for each checkout
mkdir -p "$builds"
touch "$builds"
# The three checkouts used last keep theirs (a clean clone for each CI run would fill the disk).
find "$store/builds" -mindepth 1 -maxdepth 1 -type d -printf '%T@ %p\n' | sort -rn | tail -n +4 | cut -d' ' -f2- |
    while read -r old; do rm -rf "$old"; done
windows_build=$here/build-windows
windows_qt=
if [ -f "$windows_build/CMakeCache.txt" ]; then
    windows_qt=$(sed -n 's/^TESSARIL_WINDOWS_QT:[A-Z]*=//p' "$windows_build/CMakeCache.txt")
fi

if [ "$windows_only" = 1 ]; then
    # What follows --windows goes to CTest (scripts/wine-tests.sh). The cases of what is played
    # compare what wine records with what the Linux analyser gives, built here if it is not yet.
    command=(bash -c 'scripts/setup.sh --wine && { [ -x build/tools/tessaril-analyze ] ||
                      { scripts/setup.sh && scripts/build.sh tessaril-analyze; }; } &&
                      exec scripts/wine-tests.sh "$@"' wine-tests "${command[@]}")
elif [ ${#command[@]} -eq 0 ]; then
    {
        steps='TESSARIL_SKIP_WINDOWS=1 scripts/test.sh'
        if [ "${TESSARIL_SKIP_WINDOWS:-0}" = 1 ]; then
            :
        elif [ -n "$windows_qt" ]; then
            steps+=' && scripts/setup.sh --wine && scripts/wine-tests.sh'
        else
            echo "debian13: no Windows build here (scripts/build-windows.sh makes it): only the Linux passes" >&2
        fi
    }
    command=(bash -c "$steps")
fi

# The environment inside: a clean one, with the project's own settings passed on.
environment=(HOME=/root PATH=/usr/local/sbin:/usr/local/bin:/usr/sbin:/usr/bin:/sbin:/bin
             LANG=C.UTF-8 TERM="${TERM:-dumb}" DEBIAN_FRONTEND=noninteractive)
while IFS='=' read -r name value; do
    case "$name" in TESSARIL_CACHE) ;; TESSARIL_*) environment+=("$name=$value") ;; esac
done < <(env)

# Runs inside the new mount namespace: the mounts, the command, then whatever it left running.
inside() {
    set -euo pipefail
    mount -t proc proc "$root/proc"
    mount --rbind /sys "$root/sys"
    mount --rbind /dev "$root/dev"
    mount -t tmpfs -o mode=1777,nosuid,nodev shm "$root/dev/shm"
    mount -t tmpfs -o mode=1777,nosuid tmp "$root/tmp"
    mount -t tmpfs -o mode=755,nosuid run "$root/run"
    mkdir -p "$root$here" "$store/apt-archives" "$root/var/cache/apt/archives"
    mount --bind "$here" "$root$here"
    mount --bind "$store/apt-archives" "$root/var/cache/apt/archives"
    for folder in "${build_folders[@]}"; do
        mkdir -p "$builds/$folder" "$root$here/$folder"
        mount --bind "$builds/$folder" "$root$here/$folder"
    done
    # The Windows build's Qt, read-only where its tests look for it (the build holds the rest).
    if [ -n "$windows_qt" ] && [ -d "$windows_qt" ]; then
        mkdir -p "$root$windows_qt"
        mount --bind -o ro "$windows_qt" "$root$windows_qt"
    fi
    local status=0
    chroot "$root" /usr/bin/env -i "${environment[@]}" /bin/bash -c 'cd "$1" && shift && exec "$@"' \
        debian13 "$here" "${command[@]}" || status=$?
    # Anything still running in the root (a server a test failed to stop) goes with it.
    local pid left=()
    for pid in /proc/[0-9]*; do
        [ "$(readlink "$pid/root" 2>/dev/null)" = "$root" ] && left+=("${pid#/proc/}:$(cat "$pid/comm" 2>/dev/null)")
    done
    if [ ${#left[@]} -gt 0 ]; then
        echo "debian13: stopping what was left running in the root: ${left[*]}" >&2
        kill -KILL "${left[@]%%:*}" 2>/dev/null || true
    fi
    return "$status"
}

status=0
export -f inside
export root here store builds windows_qt
# Arrays do not cross into the namespace's shell: they go as declarations.
unshare --mount --propagation private --fork --kill-child -- bash -c \
    "$(declare -p build_folders environment command); inside" || status=$?
echo "debian13: the command ended with status $status after $((SECONDS - started)) s" >&2
exit "$status"
