#!/usr/bin/env bash
# Runs one Windows program under Wine in a private prefix, making the prefix first when it is
# new; without a program it only makes the prefix and starts Wine. Needs no display.
# Usage: tools/wine-run.sh PREFIX [PROGRAM.exe [ARGUMENTS...]]
set -euo pipefail

prefix="$(realpath -m "$1")" # Wine wants an absolute path
shift
export WINEPREFIX="$prefix" WINEDEBUG=-all
# Console programs need neither .NET nor the HTML engine, whose installers want a display and
# the network, nor menu entries in the user's desktop.
export WINEDLLOVERRIDES="mscoree,mshtml=;winemenubuilder.exe=d"

mkdir -p "$prefix"
# Wine's server and background programs start with the first program and keep its output open
# after it ends, so a test runner reading that output would wait seconds for them. They are
# started here instead, with no output, under a lock since tests start side by side.
(
  flock 9
  if [ ! -f "$prefix/.made" ]; then
    wineboot --init </dev/null >/dev/null 2>&1 9<&-
    # Its setup goes on in the background, writing the registry's defaults (the system colours
    # among them) over what a program sets meanwhile: it ends first.
    wineserver -w </dev/null >/dev/null 2>&1 9<&-
    touch "$prefix/.made"
  fi
  # Stays ten idle seconds; fails when the prefix has a server already.
  if wineserver --persistent=10 </dev/null >/dev/null 2>&1 9<&-; then
    wine cmd /c exit </dev/null >/dev/null 2>&1 9<&-
  fi
) 9<"$prefix"

if [ "$#" -gt 0 ]; then
  exec wine "$@"
fi
