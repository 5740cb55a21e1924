#!/usr/bin/env bash
# The README's test command on a clean Debian 12 machine, as CI and a new
# developer's machine start: a fresh bookworm root (debootstrap minbase), the
# repository cloned inside it, and `bash .ci/run` there, which must install
# every package it needs, build and pass. Run as root on a Debian machine:
#
#   sudo tools/clean_machine_check.sh [--user] [BRANCH]
#
#   --user   run the suite as an ordinary user with sudo (default: as root)
#   BRANCH   the branch of this repository to clone (default: main)
#
# The fresh root is made once and kept as a tarball in $KELVARA_CLEAN_DIR
# (default /var/tmp/kelvara-clean); each run unpacks a new copy of it. The
# root becomes the root of a mount namespace of its own (pivot_root), so
# user namespaces work inside as on a real machine; the repository and the
# test databases ($KELVARA_TESTDATA, else ../shared/testdata beside the
# repository) are mounted read-only, and nothing stays mounted afterwards.
set -euo pipefail

mode=root
if [ "${1:-}" = --user ]; then
    mode=user
    shift
fi
branch=${1:-main}
repo=$(git -C "$(dirname "$0")" rev-parse --show-toplevel)
# The repository's git folder (shared by all its worktrees) is what is cloned.
repo_git=$(git -C "$repo" rev-parse --path-format=absolute --git-common-dir)
testdata=$(realpath "${KELVARA_TESTDATA:-$repo/../shared/testdata}")
work=${KELVARA_CLEAN_DIR:-/var/tmp/kelvara-clean}
pristine=$work/bookworm-minbase.tar
root=$work/root

[ "$(id -u)" -eq 0 ] || { echo "clean_machine_check: run as root (it makes a root file system and mounts)" >&2; exit 1; }
[ -d "$testdata" ] || { echo "clean_machine_check: no test databases at $testdata (set KELVARA_TESTDATA)" >&2; exit 1; }
git -C "$repo" rev-parse --verify -q "refs/heads/$branch" >/dev/null || { echo "clean_machine_check: no branch '$branch' in $repo" >&2; exit 1; }
if grep -q " $root[ /]" /proc/mounts; then
    echo "clean_machine_check: something is still mounted under $root" >&2
    exit 1
fi

mkdir -p "$work"
if [ ! -f "$pristine" ]; then
    command -v debootstrap >/dev/null || DEBIAN_FRONTEND=noninteractive apt-get install -y -qq debootstrap >/dev/null
    echo "Making a clean bookworm root in $root (once)"
    rm -rf "$root"
    debootstrap --variant=minbase --include=git,ca-certificates bookworm "$root" >"$work/debootstrap.log"
    tar -C "$root" -cf "$pristine" .
fi
rm -rf "$root"
mkdir -p "$root"
tar -C "$root" -xf "$pristine"
cp /etc/resolv.conf "$root/etc/resolv.conf"
mkdir -p "$root/src/shared/testdata" "$root/mnt/repo.git" "$root/.oldroot"

clone="git config --global --add safe.directory /mnt/repo.git && cd /src && git clone -q -b '$branch' /mnt/repo.git kelvara && cd kelvara && git log --oneline -1 && bash .ci/run"
case $mode in
    root) inner=$clone ;;
    user) inner="set -e; apt-get update -qq; apt-get install -y -qq sudo >/dev/null; useradd -m dev;
                 echo 'dev ALL=(ALL) NOPASSWD: ALL' >/etc/sudoers.d/dev; chown dev /src; su - dev -c \"$clone\"" ;;
esac

start=$(date +%s)
set +e
unshare --mount --pid --fork --propagation private bash -c '
    set -e
    root=$1 repo_git=$2 testdata=$3 inner=$4
    mount --bind "$root" "$root"
    mount -t proc proc "$root/proc"
    mount --rbind /dev "$root/dev"
    mount -t sysfs sys "$root/sys"
    mount --bind "$repo_git" "$root/mnt/repo.git"
    mount -o remount,bind,ro "$root/mnt/repo.git"
    mount --bind "$testdata" "$root/src/shared/testdata"
    mount -o remount,bind,ro "$root/src/shared/testdata"
    cd "$root"
    pivot_root . .oldroot
    cd /
    umount -l /.oldroot
    exec /usr/bin/env -i HOME=/root PATH=/usr/local/sbin:/usr/local/bin:/usr/sbin:/usr/bin:/sbin:/bin TERM=dumb \
        bash -c "$inner"
' clean-root "$root" "$repo_git" "$testdata" "$inner"
status=$?
set -e
echo "clean_machine_check: status $status as $mode after $(( $(date +%s) - start )) s"
exit $status
