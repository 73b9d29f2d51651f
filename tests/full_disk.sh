#!/usr/bin/env bash
# Runs the full-disk tests inside a private mount namespace on a tmpfs of a
# few kilobytes: the core's tests, and molvane-cli --output onto a full disk.
# Needs root (CI runs as root); exits 77 (skipped) where it cannot mount.
#   tests/full_disk.sh CORE_TESTS CLI
set -euo pipefail
core_tests=$1
cli=$2

if [ "$(id -u)" -ne 0 ] || ! command -v unshare >/dev/null; then
    echo "skipped: needs root and unshare to mount a tiny file system"
    exit 77
fi
if [ -z "${MOLVANE_IN_NAMESPACE:-}" ]; then
    # Re-run this script in a mount namespace of its own; the mount goes with it.
    if ! MOLVANE_IN_NAMESPACE=1 unshare -m "$0" "$@"; then
        exit 1
    fi
    exit 0
fi

disk=$(mktemp -d)
stderr=$(mktemp)
trap 'umount "$disk" 2>/dev/null; rmdir "$disk"; rm -f "$stderr"' EXIT
if ! mount -t tmpfs -o size=16k tmpfs "$disk"; then
    echo "skipped: cannot mount a tmpfs here"
    exit 77
fi

MOLVANE_FULL_DISK=$disk "$core_tests" --gtest_filter='FullDisk.*'

# molvane-cli: a report that does not fit leaves the old one as it was.
printf 'old report\r\n' > "$disk/report.txt"
head -c 100000 /dev/zero > "$disk/filler" 2>/dev/null || true
status=0
"$cli" --peak 300 --output "$disk/report.txt" 2> "$stderr" || status=$?
error=$(cat "$stderr")
if [ "$status" -ne 1 ]; then
    echo "molvane-cli --output onto a full disk exited $status, not 1"; exit 1
fi
if [ "$(cat "$disk/report.txt")" != $'old report\r' ]; then
    echo "molvane-cli --output onto a full disk damaged the old file"; exit 1
fi
case "$error" in
    *"No space left on device"*) ;;
    *) echo "molvane-cli did not say why: $error"; exit 1 ;;
esac
if ls -A "$disk" | grep -v -e '^report.txt$' -e '^filler$' | grep -q .; then
    echo "molvane-cli left a temporary file behind: $(ls -A "$disk")"; exit 1
fi
echo "full disk: the core's writes and molvane-cli --output keep the old files"
