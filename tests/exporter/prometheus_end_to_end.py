#!/usr/bin/env python3
"""The exporter as a site runs it: Debian's Prometheus scrapes qx40-exporter once a second through
file-based discovery and the relabelling of docs/exporter.md, and its own HTTP API must show every
target up, the right qx40_probe_success for each module, and values equal to what
`qx40-read --format json` reads from the same document.

The modules: one qx40-sim --modules process (a plain module, one that the exporter gives a wrong
password, one with hostile names), a second qx40-sim that stalls (--faulty takes one set of
fault options for one process), and two loopback stand-ins that answer every request with one
document taken from the simulator, so that Prometheus and qx40-read read the same bytes.

Against the same Prometheus, the shipped Grafana dashboard's every query gives series, and the
dashboard and the alert rules are checked as site_dashboard.py says.

Usage: prometheus_end_to_end.py QX40_SIM QX40_EXPORTER QX40_READ PROMETHEUS PROMTOOL DASHBOARD
       ALERT_RULES
Exit status 77 (skipped) when PROMETHEUS is not installed.
"""
import json
import os
import shutil
import socket
import subprocess
import sys
import threading
import time
import urllib.parse
import urllib.request

sys.dont_write_bytecode = True  # nothing written into the source tree
sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "support"))
sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from loopback_site import (EXPORTER_READY, SIM_READY, Children, check,  # noqa: E402
                           run_in_scratch, start_prometheus, wait_for, write_private)
import site_dashboard  # noqa: E402

PASSWORD = "pelto"
RUN_LIMIT = 45  # seconds; every wait below ends by then
# qx40-read's inputs as the exporter's series: group, the number's metric, what it holds.
VALUE_METRICS = {
    "digital": [("qx40_digital_input_state", "value"), ("qx40_digital_input_count_total", "count")],
    "analog": [("qx40_analog_input_value", "value")],
    "temperature": [("qx40_temperature_celsius", "value")],
}
deadline = time.monotonic() + RUN_LIMIT


def fetch_document(port):
    """One whole reply of a module, as the bytes it sent."""
    with socket.create_connection(("127.0.0.1", port), timeout=10) as connection:
        connection.sendall(f"GET /current_state.xml?pw={PASSWORD} HTTP/1.0\r\n\r\n".encode())
        reply = b""
        while chunk := connection.recv(65536):
            reply += chunk
    check(b"<DigitalInput1>" in reply, f"module on port {port} sent no status document")
    return reply


def replay_server(reply):
    """A loopback stand-in that answers every request with `reply` and closes; its threads end
    with this process."""
    listener = socket.create_server(("127.0.0.1", 0))

    def answer(connection):
        with connection:
            connection.settimeout(5)
            request = b""
            while b"\r\n\r\n" not in request and len(request) < 65536:
                chunk = connection.recv(4096)
                if not chunk:
                    return
                request += chunk
            connection.sendall(reply)

    def serve():
        while True:
            connection, _ = listener.accept()
            threading.Thread(target=answer, args=(connection,), daemon=True).start()

    threading.Thread(target=serve, daemon=True).start()
    return listener.getsockname()[1]


def api(port, path, **query):
    url = f"http://127.0.0.1:{port}/api/v1/{path}?" + urllib.parse.urlencode(query)
    with urllib.request.urlopen(url, timeout=10) as answer:
        body = json.load(answer)
    check(body["status"] == "success", f"{url}: {body}")
    return body["data"]


def instant(port, expression):
    """Each series of an instant query as (labels, value text)."""
    return [(series["metric"], series["value"][1])
            for series in api(port, "query", query=expression)["result"]]


def by_instance(port, expression):
    return {labels["instance"]: value for labels, value in instant(port, expression)}


def read_json(reader, port):
    answer = subprocess.run([reader, "--format", "json", "--wait", "10", "127.0.0.1", str(port)],
                            env=dict(os.environ, QX40_PASSWORD=PASSWORD), capture_output=True,
                            timeout=30)
    check(answer.returncode == 0, f"qx40-read exit {answer.returncode}: {answer.stderr!r}")
    return json.loads(answer.stdout.decode("utf-8"))


def compare_names(port, target, reading):
    """Every input's info series carries qx40-read's name and measure, U+FFFD and all."""
    info = {(labels["group"], labels["input"]): labels
            for labels, _ in instant(port, f'qx40_input_info{{instance="{target}"}}')}
    for group, inputs in reading.items():
        for entry in inputs:
            labels = info.get((group, str(entry["n"])))
            check(labels is not None, f"{target}: no info series for {group} input {entry['n']}")
            # Prometheus keeps no label whose value is empty.
            check(labels.get("name", "") == entry["name"],
                  f"{target} {group} {entry['n']}: name {labels.get('name')!r}, "
                  f"qx40-read {entry['name']!r}")
            if group == "analog":
                check(labels.get("measure", "") == entry["measure"],
                      f"{target} analog {entry['n']}: measure {labels.get('measure')!r}, "
                      f"qx40-read {entry['measure']!r}")
    check(len(info) == sum(len(inputs) for inputs in reading.values()),
          f"{target}: {len(info)} info series")


def compare_values(port, target, reading):
    for group, metrics in VALUE_METRICS.items():
        for metric, field in metrics:
            stored = {labels["input"]: float(value)
                      for labels, value in instant(port, f'{metric}{{instance="{target}"}}')}
            expected = {str(entry["n"]): float(entry[field]) for entry in reading[group]}
            check(stored == expected, f"{target} {metric}: Prometheus {stored}, qx40-read {expected}")


def run(sim, exporter, reader, prometheus, shipped, scratch):
    dashboard = site_dashboard.check_model(shipped.dashboard)
    site_dashboard.check_alert_conventions(shipped.alert_rules)
    children = Children(scratch)
    try:
        site = children.start("site", [sim, "--port", "0", "--modules", "3", "--faulty", "3",
                                       "--hostile-names", "--exit-after", str(RUN_LIMIT + 15)])
        plain_port, wrong_port, hostile_port = children.ready_ports("site", site, SIM_READY, 3,
                                                                    deadline)
        stalling = children.start("stalling", [sim, "--port", "0", "--stall",
                                               "--exit-after", str(RUN_LIMIT + 15)])
        [stalled_port] = children.ready_ports("stalling", stalling, SIM_READY, 1, deadline)
        replayed = {"replay-plain": replay_server(fetch_document(plain_port)),
                    "replay-hostile": replay_server(fetch_document(hostile_port))}

        modules = {"plain": plain_port, "wrong-password": wrong_port, "hostile": hostile_port,
                   "stalled": stalled_port, **replayed}
        write_private(os.path.join(scratch, "module.pw"), PASSWORD + "\n")
        config = "modules:\n" + "".join(
            f"  {name}:\n    address: 127.0.0.1\n    port: {port}\n" +
            ("    password_env: QX40_E2E_WRONG\n" if name == "wrong-password"
             else "    password_file: module.pw\n")
            for name, port in modules.items())
        write_private(os.path.join(scratch, "exporter.yml"), config)
        exporter_child = children.start(
            "exporter", [exporter, "--config.file=exporter.yml",
                         "--web.listen-address=127.0.0.1:0"],
            env=dict(os.environ, QX40_E2E_WRONG="not-" + PASSWORD))
        [exporter_port] = children.ready_ports("exporter", exporter_child, EXPORTER_READY, 1,
                                               deadline)

        targets_file = os.path.join(scratch, "qx40-modules.yml")
        with open(targets_file, "w") as out:
            out.write("- targets: [" + ", ".join(modules) + "]\n")
        prometheus_child, api_port = start_prometheus(children, prometheus, exporter_port,
                                                      targets_file)

        # Every target scraped at least twice, and each of those scrapes answered.
        def all_scraped():
            check(prometheus_child.poll() is None, f"prometheus ended: {children.log('prometheus')}")
            try:
                active = api(api_port, "targets", state="active")["activeTargets"]
            except OSError:
                return None
            scraped = by_instance(api_port, "count_over_time(up[1m]) >= 2") if active else {}
            return active if len(active) == len(modules) + 1 and len(scraped) == len(active) \
                else None

        for target in wait_for("two scrapes of every target", all_scraped, deadline, 0.5):
            check(target["health"] == "up",
                  f"target {target['labels']}: {target['health']} {target['lastError']}")
        check(set(by_instance(api_port, "min_over_time(up[1m]) == 1")) ==
              set(modules) | {f"127.0.0.1:{exporter_port}"}, "a scrape that failed: " +
              str(by_instance(api_port, "up")))

        success = by_instance(api_port, "qx40_probe_success")
        check(success == {name: "0" if name in ("wrong-password", "stalled") else "1"
                          for name in modules}, f"qx40_probe_success {success}")
        outcomes = {labels["instance"]: labels["outcome"]
                    for labels, _ in instant(api_port, "qx40_probe_outcome == 1")}
        check(outcomes == {name: {"wrong-password": "password_refused",
                                  "stalled": "unreachable"}.get(name, "readings")
                           for name in modules}, f"outcomes {outcomes}")

        for name, port in replayed.items():
            reading = read_json(reader, port)
            compare_names(api_port, name, reading)
            compare_values(api_port, name, reading)
        # Names stay from document to document, so the live modules' are compared too.
        compare_names(api_port, "plain", read_json(reader, plain_port))
        compare_names(api_port, "hostile", read_json(reader, hostile_port))
        hostile = [labels.get("name", "") for labels, _ in
                   instant(api_port, 'qx40_input_info{instance="hostile",group="digital"}')]
        check("Caf\ufffd" in hostile and "" in hostile, f"hostile names {hostile}")

        unparsed = by_instance(api_port, "qx40_probe_unparsed_values")
        check(all(unparsed.get(name) == "0" for name in replayed), f"unparsed values {unparsed}")
        site_dashboard.check_queries(dashboard, shipped.promtool, api_port,
                                     ["plain", "hostile", *replayed])
        # A sanitizer's finding at exit shows here.
        unclean = children.stop_all()
        check(not unclean, f"children that did not stop cleanly on SIGTERM: {unclean}")
        print(f"{len(modules)} modules and the exporter up in Prometheus; every value as "
              "qx40-read reads it; every query of the dashboard gives series")
    finally:
        children.stop_all()


class Shipped:
    """What the package ships beside the program, and the promtool that queries for it."""

    def __init__(self, promtool, dashboard, alert_rules):
        self.promtool, self.dashboard, self.alert_rules = promtool, dashboard, alert_rules


def main():
    sim, exporter, reader = (os.path.abspath(path) for path in sys.argv[1:4])
    prometheus = sys.argv[4]
    shipped = Shipped(*sys.argv[5:8])
    if shutil.which(prometheus) is None:
        print(f"SKIPPED: {prometheus} is not installed (Debian package prometheus)")
        return 77
    return run_in_scratch("qx40-prometheus-",
                          lambda scratch: run(sim, exporter, reader, prometheus, shipped, scratch),
                          ("site", "stalling", "exporter", "prometheus"))


if __name__ == "__main__":
    sys.exit(main())
