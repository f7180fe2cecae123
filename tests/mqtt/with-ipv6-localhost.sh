#!/usr/bin/env bash
# Runs a test program with "localhost" giving ::1 before 127.0.0.1, as Debian's own /etc/hosts
# does, in a mount namespace of its own, so that the machine's file is left as it is. Exits 77,
# skipped, where it cannot make one.
# Usage: with-ipv6-localhost.sh PROGRAM [ARGUMENTS...]
set -euo pipefail
# A private mount namespace needs root, and a root directory that is a mount point (not so in a
# chroot).
if [ "$(id -u)" -ne 0 ] || ! unshare --mount --propagation private true 2>/dev/null; then
  echo "with-ipv6-localhost: cannot give the test a /etc/hosts of its own here (root, and not" \
    "in a chroot)" >&2
  exit 77
fi
hosts="$(mktemp)"
trap 'rm -f "$hosts"' EXIT
printf '::1\tlocalhost ip6-localhost ip6-loopback\n127.0.0.1\tlocalhost\n' >"$hosts"
unshare --mount --propagation private sh -c 'mount --bind "$0" /etc/hosts && exec "$@"' \
  "$hosts" "$@"
