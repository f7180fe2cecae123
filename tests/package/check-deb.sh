#!/usr/bin/env bash
# Builds the Debian packages from a finished build in one cpack run and checks them as Debian
# and a user would: lintian on all, the menu entry and the software-centre metadata through
# their validators, the files each package holds, one version throughout, and each program
# started from a scratch root into which the packages are unpacked. The exporter's and the MQTT
# bridge's packages are checked when the build has them.
# Usage: check-deb.sh BUILD_DIR
set -euo pipefail
build="$1"
work="$(mktemp -d)"
sim_pid=""
exporter_pid=""
broker_pid=""
bridge_pid=""
cleanup() {
  local pid
  for pid in $bridge_pid $broker_pid $exporter_pid $sim_pid; do
    kill "$pid" 2>/dev/null || true
    wait "$pid" 2>/dev/null || true
  done
  rm -rf "$work"
}
trap cleanup EXIT
fail() {
  echo "$*" >&2
  exit 1
}
# The validators are in tools/packages/packaging.txt; without one its check is skipped, and says so.
have() {
  command -v "$1" >/dev/null || { echo "SKIPPED $2: $1 is not installed (Debian package $3)"; return 1; }
}

cpack --config "$build/CPackConfig.cmake" -B "$work/out" >/dev/null
monitor_deb="$(ls "$work"/out/qx40-monitor_*.deb)"
sim_deb="$(ls "$work"/out/qx40-sim_*.deb)"
debs=("$monitor_deb" "$sim_deb")
exporter_deb=""
if [ -x "$build/exporter/qx40-exporter" ]; then
  exporter_deb="$(ls "$work"/out/qx40-exporter_*.deb)"
  debs+=("$exporter_deb")
fi
mqtt_deb=""
if [ -x "$build/mqtt/qx40-mqtt" ]; then
  mqtt_deb="$(ls "$work"/out/qx40-mqtt_*.deb)"
  debs+=("$mqtt_deb")
fi
version="$(dpkg-deb -f "$monitor_deb" Version)"
for deb in "${debs[@]}"; do
  [ "$(dpkg-deb -f "$deb" Version)" = "$version" ] || fail "the packages' versions differ"
done

if have lintian "Debian's package checks" lintian; then
  lintian --fail-on error,warning "${debs[@]}" ||
    fail "lintian finds errors or warnings in the packages (above)"
fi

case "$(dpkg-deb -f "$monitor_deb" Depends)" in
  *libqt6widgets6*) ;;
  *) fail "qx40-monitor does not depend on Qt Widgets" ;;
esac

# Each file in the package it belongs to.
holds() {
  local deb="$1" file
  shift
  local listing
  listing="$(dpkg-deb -c "$deb")"
  for file in "$@"; do
    grep -q " \./$file\$" <<<"$listing" || fail "missing from $(basename "$deb"): $file"
  done
}

# What a line that a started program writes to LOG gives (by the sed script LINE: its port
# from its ready line, say), once it is there; fails when the program ends first or writes no
# such line within five seconds.
logged() {
  local pid="$1" log="$2" line="$3" what="$4" found=""
  for _ in $(seq 50); do
    found="$(sed -n "$line" "$log")"
    [ -n "$found" ] && break
    kill -0 "$pid" 2>/dev/null || fail "$what: the program ended: $(cat "$log")"
    sleep 0.1
  done
  [ -n "$found" ] || fail "$what: no such line in $(cat "$log")"
  echo "$found"
}

# One HTTP/1.0 GET of TARGET from 127.0.0.1:PORT, the whole reply on standard output.
http_get() {
  timeout 10 bash -c 'exec 3<>"/dev/tcp/127.0.0.1/$1"
    printf "GET %s HTTP/1.0\r\n\r\n" "$2" >&3
    cat <&3' _ "$1" "$2"
}
icons=(usr/share/icons/hicolor/scalable/apps/qx40-monitor.svg)
for size in 16 22 24 32 48 64 128 256; do
  icons+=("usr/share/icons/hicolor/${size}x${size}/apps/qx40-monitor.png")
done
holds "$monitor_deb" usr/bin/qx40-monitor usr/share/applications/qx40-monitor.desktop \
  usr/share/metainfo/io.github.qx40monitor.Monitor.metainfo.xml "${icons[@]}" \
  usr/share/man/man1/qx40-monitor.1.gz usr/bin/qx40-read usr/share/man/man1/qx40-read.1.gz \
  usr/share/doc/qx40-monitor/copyright usr/share/doc/qx40-monitor/changelog.gz
holds "$sim_deb" usr/bin/qx40-sim usr/share/man/man1/qx40-sim.1.gz \
  usr/share/doc/qx40-sim/copyright usr/share/doc/qx40-sim/changelog.gz
if [ -n "$exporter_deb" ]; then
  holds "$exporter_deb" usr/bin/qx40-exporter usr/share/man/man1/qx40-exporter.1.gz \
    usr/lib/systemd/system/qx40-exporter.service usr/lib/sysusers.d/qx40-exporter.conf \
    etc/qx40-exporter/qx40-exporter.yml usr/share/doc/qx40-exporter/examples/qx40-alerts.yml \
    usr/share/doc/qx40-exporter/examples/qx40-site.json \
    usr/share/lintian/overrides/qx40-exporter \
    usr/share/doc/qx40-exporter/copyright usr/share/doc/qx40-exporter/changelog.gz
  # The example configuration names where passwords are: not for other users' eyes.
  grep -q '^-rw-r----- .* \./etc/qx40-exporter/qx40-exporter\.yml$' <<<"$(dpkg-deb -c "$exporter_deb")" ||
    fail "the exporter's configuration is not mode 0640 in the package"
  case "$(dpkg-deb -f "$exporter_deb" Depends)" in
    *libmicrohttpd*) ;;
    *) fail "qx40-exporter does not depend on libmicrohttpd" ;;
  esac
  [ "$(dpkg-deb --ctrl-tarfile "$exporter_deb" | tar -xOf - ./conffiles)" = \
    /etc/qx40-exporter/qx40-exporter.yml ] || fail "the exporter's configuration is no conffile"
fi

if [ -n "$mqtt_deb" ]; then
  holds "$mqtt_deb" usr/bin/qx40-mqtt usr/share/man/man1/qx40-mqtt.1.gz \
    usr/lib/systemd/system/qx40-mqtt.service usr/lib/sysusers.d/qx40-mqtt.conf \
    etc/qx40-mqtt/qx40-mqtt.yml usr/share/lintian/overrides/qx40-mqtt \
    usr/share/doc/qx40-mqtt/copyright usr/share/doc/qx40-mqtt/changelog.gz
  case "$(dpkg-deb -f "$mqtt_deb" Depends)" in
    *libmosquitto1*) ;;
    *) fail "qx40-mqtt does not depend on libmosquitto1" ;;
  esac
  [ "$(dpkg-deb --ctrl-tarfile "$mqtt_deb" | tar -xOf - ./conffiles)" = \
    /etc/qx40-mqtt/qx40-mqtt.yml ] || fail "the bridge's configuration is no conffile"
  grep -q '^-rw-r----- .* \./etc/qx40-mqtt/qx40-mqtt\.yml$' <<<"$(dpkg-deb -c "$mqtt_deb")" ||
    fail "the bridge's configuration is not mode 0640 in the package"
fi

root="$work/root"
for deb in "${debs[@]}"; do
  dpkg-deb -x "$deb" "$root"
done

if have desktop-file-validate "the menu entry check" desktop-file-utils; then
  hints="$(desktop-file-validate "$root/usr/share/applications/qx40-monitor.desktop" 2>&1)" ||
    fail "$hints"
  [ -z "$hints" ] || fail "desktop-file-validate: $hints"
fi
if have appstreamcli "the metadata check" appstream; then
  # validate-tree also finds the desktop entry and the icons that the metadata refers to.
  appstreamcli validate-tree --no-net "$root" >"$work/appstream.log" 2>&1 ||
    fail "appstreamcli: $(cat "$work/appstream.log")"
fi

# One version: the packages', the metadata's, the manual pages' and the programs' own.
grep -q "<release version=\"$version\"" \
  "$root/usr/share/metainfo/io.github.qx40monitor.Monitor.metainfo.xml" ||
  fail "the metadata does not name release $version"
programs=(qx40-read qx40-sim)
[ -z "$exporter_deb" ] || programs+=(qx40-exporter)
[ -z "$mqtt_deb" ] || programs+=(qx40-mqtt)
for program in qx40-monitor "${programs[@]}"; do
  zcat "$root/usr/share/man/man1/$program.1.gz" | head -n 1 | grep -qF "\"$program $version\"" ||
    fail "the manual page of $program does not carry version $version"
done
for program in "${programs[@]}"; do
  said="$("$root/usr/bin/$program" --version)"
  [ "$said" = "$program $version" ] || fail "$program --version says '$said'"
done

# The window stays open until closed, so a program still running after a few seconds has started.
status=0
QT_QPA_PLATFORM=offscreen timeout 3 "$root/usr/bin/qx40-monitor" || status=$?
[ "$status" -eq 124 ] || fail "the packaged monitor ended on its own with status $status"

# The simulator answers one status request.
"$root/usr/bin/qx40-sim" --port 0 --exit-after 20 >"$work/sim.log" 2>&1 &
sim_pid=$!
port="$(logged "$sim_pid" "$work/sim.log" 's/^qx40-sim listening on 127\.0\.0\.1:\([0-9]*\)$/\1/p' \
  "the packaged simulator's ready line")"
reply="$(http_get "$port" "/current_state.xml?pw=pelto")" || fail "no reply from the packaged simulator"
grep -q "<DigitalInput1>" <<<"$reply" || fail "the packaged simulator sent no status document"

# The packaged reader reads it: a header and one record per input.
csv="$(QX40_PASSWORD=pelto timeout 10 "$root/usr/bin/qx40-read" --format csv 127.0.0.1 "$port")" ||
  fail "the packaged qx40-read failed against the packaged simulator"
[ "$(wc -l <<<"$csv")" -eq 33 ] || fail "the packaged qx40-read printed: $csv"

# A service's package: systemd finds nothing wrong with its unit, which has the hardening and
# runs as the package's system user; the postinst, run as dpkg would run it for this root, makes
# that user and gives the configuration to its group. Sets `group` to the user's group number.
check_service() {
  local program="$1" deb="$2" unit="$root/usr/lib/systemd/system/$1.service" setting hints
  if have systemd-analyze "the unit check" systemd; then
    # A copy that starts the unpacked program; the manual page is not installed here.
    mkdir -p "$work/unit"
    sed "s|/usr/bin/$program|$root/usr/bin/$program|" "$unit" >"$work/unit/$program.service"
    hints="$(systemd-analyze verify "$work/unit/$program.service" 2>&1 |
      grep -v "'man $program(1)' failed")" || true
    [ -z "$hints" ] || fail "systemd-analyze verify: $hints"
    # Exposure 2.0 or below.
    systemd-analyze security --offline=yes --threshold=20 "$work/unit/$program.service" \
      >"$work/security.log" 2>&1 ||
      fail "systemd-analyze security of $program: $(grep -F 'Overall exposure' "$work/security.log")"
  fi
  group=""
  if have systemd-sysusers "the system user" systemd; then
    dpkg-deb --ctrl-tarfile "$deb" | tar -xOf - ./postinst >"$work/postinst"
    DPKG_ROOT="$root" sh "$work/postinst" configure || fail "the postinst of $program failed"
    grep -q "^$program:[^:]*:[0-9]*:[0-9]*:[^:]*:/nonexistent:/usr/sbin/nologin\$" \
      "$root/etc/passwd" || fail "the postinst made no system user $program"
    group="$(awk -F: -v name="$program" '$1 == name { print $3 }' "$root/etc/group")"
    [ "$(stat -c '%u %g %a' "$root/etc/$program/$program.yml")" = "0 $group 640" ] ||
      fail "the postinst did not make the configuration root:$program 0640"
  fi
  group="${group:-65533}"
  for setting in "User=$program" "Group=$program" ProtectSystem=strict ProtectHome=yes \
    PrivateTmp=yes NoNewPrivileges=yes CapabilityBoundingSet= \
    "RestrictAddressFamilies=AF_INET AF_INET6 AF_UNIX" "ExecReload=/bin/kill -HUP \$MAINPID"; do
    grep -qxF "$setting" "$unit" || fail "the unit of $program lacks $setting"
  done
}

if [ -n "$exporter_deb" ]; then
  check_service qx40-exporter "$exporter_deb"

  # The packaged exporter as the service runs it: a user of its own that reads the configuration
  # and a password file through their group (root:GROUP 0640), without a warning. A reload
  # takes a changed password file and a changed configuration.
  chmod 711 "$work"
  config="$work/exporter.yml"
  sed 's/^modules: {}$/modules:/' "$root/etc/qx40-exporter/qx40-exporter.yml" >"$config"
  printf '  sim:\n    address: 127.0.0.1\n    port: %s\n    password_file: sim.pw\n' \
    "$port" >>"$config"
  echo "not the password" >"$work/sim.pw"
  chgrp "$group" "$config" "$work/sim.pw"
  chmod 640 "$config" "$work/sim.pw"
  setpriv --reuid=65534 --regid="$group" --clear-groups "$root/usr/bin/qx40-exporter" \
    --config.file="$config" --web.listen-address=127.0.0.1:0 >"$work/exporter.log" 2>&1 &
  exporter_pid=$!
  exporter_port="$(logged "$exporter_pid" "$work/exporter.log" \
    's/^qx40-exporter: listening on 127\.0\.0\.1:\([0-9]*\) .*/\1/p' "the packaged exporter's ready line")"
  ! grep -q warning "$work/exporter.log" || fail "the packaged exporter warned: $(cat "$work/exporter.log")"
  metrics="$(http_get "$exporter_port" "/probe?target=sim")" ||
    fail "no reply from the packaged exporter"
  grep -q '^qx40_probe_outcome{outcome="password_refused"} 1$' <<<"$metrics" ||
    fail "the packaged exporter did not try the password file's password: $metrics"

  echo pelto >"$work/sim.pw"
  printf '  again:\n    address: 127.0.0.1\n    port: %s\n    password_file: sim.pw\n' \
    "$port" >>"$config"
  kill -HUP "$exporter_pid"
  reloaded="$(logged "$exporter_pid" "$work/exporter.log" \
    's/^qx40-exporter: configuration reloaded: \([0-9]*\) modules$/\1/p' "the reload")"
  [ "$reloaded" = 2 ] || fail "the reload gave $reloaded modules"
  for target in sim again; do
    metrics="$(http_get "$exporter_port" "/probe?target=$target")" ||
      fail "no reply from the packaged exporter"
    grep -q '^qx40_probe_success 1$' <<<"$metrics" ||
      fail "after the reload, the packaged exporter did not read module $target: $metrics"
  done
fi

if [ -n "$mqtt_deb" ]; then
  check_service qx40-mqtt "$mqtt_deb"
  # The packaged bridge as the service runs it, reading the packaged example configuration with
  # one module added and its password file through their group, publishes the simulator's state
  # to a broker of its own.
  broker_port="$(python3 -c 'import socket; s = socket.socket(); s.bind(("127.0.0.1", 0)); print(s.getsockname()[1])')"
  printf 'user root\npersistence false\nlog_dest stderr\nlistener %s 127.0.0.1\nallow_anonymous true\n' \
    "$broker_port" >"$work/mosquitto.conf"
  mosquitto -c "$work/mosquitto.conf" >"$work/broker.log" 2>&1 &
  broker_pid=$!
  logged "$broker_pid" "$work/broker.log" 's/.* \(running\)$/\1/p' "mosquitto's start" >/dev/null
  chmod 711 "$work"
  config="$work/mqtt.yml"
  sed 's/^modules: {}$/modules:/' "$root/etc/qx40-mqtt/qx40-mqtt.yml" >"$config"
  printf '  sim: {address: 127.0.0.1, port: %s, password_file: bridge-sim.pw, interval: 1s}\n' \
    "$port" >>"$config"
  printf 'mqtt:\n  broker: mqtt://127.0.0.1:%s\n' "$broker_port" >>"$config"
  echo pelto >"$work/bridge-sim.pw"
  chgrp "$group" "$config" "$work/bridge-sim.pw"
  chmod 640 "$config" "$work/bridge-sim.pw"
  as_service=(setpriv --reuid=65534 --regid="$group" --clear-groups "$root/usr/bin/qx40-mqtt"
    --config.file="$config")
  "${as_service[@]}" --check-config ||
    fail "the packaged bridge refuses the packaged configuration with a module"
  "${as_service[@]}" >"$work/bridge.log" 2>&1 &
  bridge_pid=$!
  state="$(timeout 10 mosquitto_sub -p "$broker_port" -t qx40/sim/state -C 1)" ||
    fail "the packaged bridge published no state: $(cat "$work/bridge.log" "$work/broker.log")"
  grep -q '"outcome":"readings"' <<<"$state" || fail "the packaged bridge published: $state"
  ! grep -q warning "$work/bridge.log" || fail "the packaged bridge warned: $(cat "$work/bridge.log")"
fi

echo "packages ok:" "${debs[@]##*/}"
