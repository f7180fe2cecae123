#!/usr/bin/env bash
# Runs the README's run command in a bare Debian 12 root, as a newcomer's machine would: only
# the packages it installs itself, only what is committed. Passes when the monitor's window is
# up (the simulator's ready line seen, the monitor alive with its platform loaded) and nothing
# beyond tools/packages/run.txt was asked for.
# Usage: tools/check-bare-root.sh           the run command
#        tools/check-bare-root.sh --tests   the README test command instead
# The root is made with mmdebstrap from the machine's own apt sources and kept, as a tarball, in
# $QX40_CACHE_DIR (default ~/.cache/qx40) for a week, beside the packages downloaded into it.
set -euo pipefail
root="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
mode=run
[ "${1:-}" = "--tests" ] && mode=tests
limit_s="${QX40_BARE_ROOT_LIMIT_S:-$([ "$mode" = run ] && echo 1800 || echo 7200)}"

skip() {
  echo "check-bare-root: SKIPPED: $*"
  exit 0
}
say() {
  echo "check-bare-root: $*"
}

# The test command, when this script runs it in a root, would come here again.
[ -z "${QX40_IN_BARE_ROOT:-}" ] || skip "already inside a bare root."
[ "$(id -u)" -eq 0 ] || skip "making a root needs root (mounts, chroot)."
command -v mmdebstrap >/dev/null || skip "mmdebstrap is not installed (tools/packages/tests.txt)."

# The machine's own sources, as apt reads them; their settings for reaching the registry too.
mapfile -t sources < <(ls /etc/apt/sources.list /etc/apt/sources.list.d/*.list \
                          /etc/apt/sources.list.d/*.sources 2>/dev/null || true)
[ "${#sources[@]}" -gt 0 ] || skip "this machine has no apt sources to make a root from."
mapfile -t aptopts < <(grep -l '^[[:space:]]*Acquire' /etc/apt/apt.conf.d/* 2>/dev/null || true)
uri="$(sed -n 's/^URIs:[[:space:]]*\([^[:space:]]*\).*/\1/p; s/^deb[[:space:]]\+\(\[[^]]*\][[:space:]]\+\)\?\([^[:space:]]*\).*/\2/p' \
       "${sources[@]}" | head -n 1)"
curl -sfI --max-time 20 "${uri%/}/dists/bookworm/Release" >/dev/null ||
  skip "the package registry ($uri) cannot be reached."

cache="${QX40_CACHE_DIR:-${XDG_CACHE_HOME:-$HOME/.cache}/qx40}"
mkdir -p "$cache/archives/partial"
# One run at a time: every root shares the downloaded packages, and apt locks them.
exec 8>"$cache/lock"
if ! flock --nonblock 8; then
  say "waiting for another run of this check to end"
  flock 8
fi
# A new tarball when the sources change, or when the one there is a week old.
key="$(cat "${sources[@]}" "${aptopts[@]}" | sha256sum | cut -c1-12)"
tarball="$cache/bare-root-bookworm-$key.tar"
if [ -z "$(find "$tarball" -mtime -7 2>/dev/null)" ]; then
  say "making a bare Debian 12 root from $uri"
  rm -f "$cache"/bare-root-bookworm-*.tar
  opts=()
  for file in "${aptopts[@]}"; do opts+=(--aptopt="$file"); done
  # mmdebstrap tells the format by the name's ending.
  mmdebstrap --quiet --variant=minbase "${opts[@]}" bookworm "$cache/partial.tar" "${sources[@]}"
  mv "$cache/partial.tar" "$tarball"
fi

work="$(mktemp -d "${TMPDIR:-/tmp}/qx40-bare-root.XXXXXX")"
jail="$work/root"
log="$work/log"
inside=""
# Every mount lives in the private mount namespace of the one process below: it goes with that
# process, whatever ends it, so only the files are left to remove here.
end() {
  if [ -n "$inside" ]; then
    kill -TERM "$inside" 2>/dev/null || true
    wait "$inside" 2>/dev/null || true
  fi
  rm -rf --one-file-system "$work"
}
trap end EXIT
trap 'exit 130' INT
trap 'exit 143' TERM

mkdir "$jail"
tar -xf "$tarball" -C "$jail"
git clone --quiet --no-hardlinks "$root" "$jail/root/qx40"
cp /etc/resolv.conf "$jail/etc/resolv.conf"

if [ "$mode" = run ]; then
  command='tools/run-monitor.sh'
else
  command='tools/run-tests.sh'
fi

# Runs in the new namespaces: mounts, the command in the root, and (for the run command) the
# watch for the window, which is then ended by its pid.
# shellcheck disable=SC2016
watch='
set -u
jail="$1" mode="$2" command="$3" cache="$4"
mount --rbind /dev "$jail/dev"
mount -t proc proc "$jail/proc"
mount -t sysfs sysfs "$jail/sys"
mount -t tmpfs tmpfs "$jail/dev/shm"
mount --bind "$cache/archives" "$jail/var/cache/apt/archives"
installed() {
  chroot "$jail" dpkg-query -W -f "\${Package}\n" | sort >"$jail/../$1"
}
installed before
# What the command installed, whichever way it ends.
trap '"'"'installed after; chroot "$jail" apt-mark showmanual | sort >"$jail/../manual"'"'"' EXIT
start=$(date +%s)
chroot "$jail" /usr/bin/env -i HOME=/root PATH=/usr/sbin:/usr/bin:/sbin:/bin LANG=C.UTF-8 \
  QT_QPA_PLATFORM=offscreen QX40_IN_BARE_ROOT=1 CI="${CI:-}" bash -c "cd /root/qx40 && $command" &
runner=$!
status=0
if [ "$mode" = run ]; then
  monitor=""
  while [ -z "$monitor" ] && kill -0 "$runner" 2>/dev/null; do
    # The root'"'"'s own /proc: this namespace'"'"'s processes alone.
    for comm in "$jail"/proc/[0-9]*/comm; do
      [ "$(cat "$comm" 2>/dev/null)" = qx40-monitor ] || continue
      pid="${comm#"$jail"/proc/}"
      pid="${pid%/comm}"
      # The window is being shown once Qt has loaded its platform.
      grep -q libqoffscreen "$jail/proc/$pid/maps" 2>/dev/null && monitor="$pid"
    done
    [ -n "$monitor" ] || sleep 0.2
  done
  if [ -z "$monitor" ]; then
    wait "$runner"
    echo "the run command ended (status $?) before the window came up"
    exit 1
  fi
  echo "window up after $(( $(date +%s) - start )) s"
  kill -TERM "$monitor"
  wait "$runner"
  status=$?
  # 143: the monitor ended by the signal above, and the run command with it.
  [ "$status" -eq 143 ] && status=0
else
  wait "$runner"
  status=$?
  echo "the test command took $(( $(date +%s) - start )) s"
fi
exit "$status"
'

say "running $command in the root"
unshare --mount --propagation private --pid --fork --kill-child \
  timeout --kill-after=10 "$limit_s" bash -c "$watch" watch "$jail" "$mode" "$command" "$cache" \
  >"$log" 2>&1 </dev/null &
inside=$!
status=0
wait "$inside" || status=$?
inside=""

# The log's end without dpkg's and apt's progress lines.
tail_of_log() {
  grep -vE '^(Get:|Selecting previously|Preparing to unpack|Unpacking |Setting up |Processing triggers|\(Reading database|Reading package lists|Building dependency tree|Reading state information)' \
    "$log" | tail -n 40 >&2
}

installed="$(comm -13 "$work/before" "$work/after" 2>/dev/null | wc -l || true)"
grep -E '^(window up after|the test command took)' "$log" || true
say "the command installed $installed packages"
if [ "$status" -ne 0 ]; then
  # The root goes, the whole log stays for a look.
  cp "$log" "$cache/last-failure.log"
  say "FAILED (status $status); the whole log is $cache/last-failure.log, its last lines:" >&2
  tail_of_log
  exit 1
fi
if [ "$mode" = run ]; then
  listed="$(sed -e 's/#.*//' -e 's/[[:space:]]//g' "$root/tools/packages/run.txt" | sed '/^$/d' | sort)"
  asked="$(comm -13 <(sort "$work/before") "$work/manual" | comm -23 - <(echo "$listed"))"
  if [ -n "$asked" ]; then
    say "FAILED: the run command installed packages beyond run.txt: $(echo $asked)" >&2
    exit 1
  fi
fi
say "passed"
