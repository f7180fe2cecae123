#!/usr/bin/env python3
"""qx40-exporter's CPU time per probe over TLS with basic auth against the same probe in plain
HTTP: a few clients, each on one kept-alive connection as Prometheus keeps them, probe simulated
modules over plain HTTP to one exporter and over https with a user checked against a bcrypt hash
(htpasswd -B, cost 10) to another; first back to back, then at a fixed rate in all (1,000 a
second by default, a site of 1,000 modules scraped each second). A probe's CPU rises as its
rate falls (threads sleep and wake between requests), and back to back the TLS client here is
the slower one, so the paced figure is the one that compares like with like. A password checked
right is remembered, so the bcrypt is paid once per connection's first request, not on every
probe. Both exporters run throughout and are driven in turns of a few seconds each, so that the
machine's drift over the run (clock speed, other load) falls on both alike. Everything on
loopback; every child ended by its process id at the end.

Prints, and writes to RESULTS/exporter-tls.json: CPU per probe (user + system) in each mode and
their ratio, back to back and paced, and the cost of one bcrypt check for scale; the ratios, the
goals' figures, to bench/results/exporter-tls.jsonl, for bench/write_performance.py.

Usage: exporter_tls.py QX40_SIM QX40_EXPORTER RESULTS [SECONDS [MODULES [CLIENTS [TURNS [RATE]]]]]
(SECONDS for each mode and pacing in all, split into TURNS turns; RATE probes a second in all)
"""
import base64
import http.client
import os
import ssl
import subprocess
import sys
import tempfile
import threading
import time

sys.dont_write_bytecode = True  # nothing written into the source tree
sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "tests",
                                "support"))
from loopback_site import (EXPORTER_READY, SIM_READY, Children, Failure,  # noqa: E402
                           bcrypt_hash, cpu_seconds, make_certificates, write_private,
                           write_results)
from results_file import record  # noqa: E402

USER, SECRET = "prometheus", "scrape-secret"


def make_web_config(scratch):
    make_certificates(scratch)
    hashed = bcrypt_hash(USER, SECRET, 10)
    write_private(os.path.join(scratch, "web.yml"),
                  "tls_server_config: {cert_file: server.pem, key_file: server.key}\n"
                  f"basic_auth_users: {{{USER}: '{hashed}'}}\n")
    context = ssl.create_default_context(cafile=os.path.join(scratch, "ca.pem"))
    return context


def drive(connections, names, seconds, headers, rate=None):
    """Probes from one thread per kept-alive connection, back to back or, given a rate, at that
    many a second in all, each connection's probes evenly apart; the count of probes answered."""
    clients = len(connections)
    counts = [0] * clients
    failures = []
    start = time.monotonic()
    until = start + seconds

    def client(index):
        probe = 0
        while time.monotonic() < until:
            if rate:
                # Each connection's probes fall due at even steps, its start offset by its index.
                due = start + (probe * clients + index) / rate
                if due >= until:
                    break
                time.sleep(max(0.0, due - time.monotonic()))
            name = names[(index + probe * clients) % len(names)]
            connections[index].request("GET", f"/probe?target={name}", headers=headers)
            answer = connections[index].getresponse()
            body = answer.read()
            if answer.status != 200 or b"qx40_probe_success 1\n" not in body:
                failures.append(answer.status)
            probe += 1
            counts[index] += 1

    threads = [threading.Thread(target=client, args=(index,)) for index in range(clients)]
    for thread in threads:
        thread.start()
    for thread in threads:
        thread.join()
    if failures:
        raise Failure(f"{len(failures)} probes failed: {failures[:5]}")
    return sum(counts)


class Mode:
    """One exporter, its clients' kept-alive connections (kept over every turn, so that TLS
    handshakes and bcrypt checks are paid once), and the CPU and probes counted so far."""

    def __init__(self, children, exporter_program, config, web, context, name, clients):
        arguments = [exporter_program, f"--config.file={config}",
                     "--web.listen-address=127.0.0.1:0"]
        if web:
            arguments.append(f"--web.config.file={web}")
        self.name = name
        self.exporter = children.start(f"exporter-{name}", arguments)
        [port] = children.ready_ports(f"exporter-{name}", self.exporter, EXPORTER_READY, 1,
                                      time.monotonic() + 60)
        self.connections = [
            http.client.HTTPSConnection("127.0.0.1", port, context=context, timeout=30)
            if context else http.client.HTTPConnection("127.0.0.1", port, timeout=30)
            for _ in range(clients)]
        self.headers = {}
        if context:
            token = base64.b64encode(f"{USER}:{SECRET}".encode()).decode()
            self.headers["Authorization"] = f"Basic {token}"
        self.counted = {}  # pacing: [CPU seconds, probes]

    def turn(self, names, seconds, pacing, rate):
        cpu0 = sum(cpu_seconds(self.exporter.pid))
        probes = drive(self.connections, names, seconds, self.headers, rate)
        counted = self.counted.setdefault(pacing, [0.0, 0])
        counted[0] += sum(cpu_seconds(self.exporter.pid)) - cpu0
        counted[1] += probes

    def figures(self, pacing):
        cpu, probes = self.counted[pacing]
        return {"probes": probes, "cpu_seconds": round(cpu, 3),
                "cpu_us_per_probe": round(cpu / probes * 1e6, 1)}


def measure(modes, names, seconds, turns, rate):
    """Each mode back to back, then each at `rate` probes a second, in turns."""
    for mode in modes:
        drive(mode.connections, names, 1, mode.headers)  # connections open, password remembered
    figures = {}
    for pacing, pace in (("back_to_back", None), ("paced", rate)):
        for _ in range(turns):
            for mode in modes:
                mode.turn(names, seconds / turns, pacing, pace)
        plain, tls = (mode.figures(pacing) for mode in modes)
        figures[pacing] = {"plain": plain, "tls_basic_auth": tls,
                           "ratio": round(tls["cpu_us_per_probe"] / plain["cpu_us_per_probe"], 2)}
    for mode in modes:
        for connection in mode.connections:
            connection.close()
    return figures


def bcrypt_ms():
    """One check of a password against a cost-10 hash, as htpasswd -vB does it."""
    with tempfile.NamedTemporaryFile("w", suffix=".htpasswd") as file:
        file.write(f"{USER}:{bcrypt_hash(USER, SECRET, 10)}\n")
        file.flush()
        start = time.perf_counter()
        subprocess.run(["htpasswd", "-vb", file.name, USER, SECRET], capture_output=True,
                       check=True, timeout=60)
        return round((time.perf_counter() - start) * 1e3, 1)


def main():
    sim, exporter, results = (os.path.abspath(path) for path in sys.argv[1:4])
    seconds, modules, clients, turns, rate = (
        int(arg) for arg in sys.argv[4:] + ["60", "50", "8", "10", "1000"][len(sys.argv) - 4:])
    with tempfile.TemporaryDirectory(prefix="qx40-tls-") as scratch:
        children = Children(scratch)
        try:
            site = children.start("site", [sim, "--port", "0", "--modules", str(modules),
                                           "--exit-after", str(8 * seconds + 300)])
            ports = children.ready_ports("site", site, SIM_READY, modules, time.monotonic() + 60)
            names = [f"m{number:03d}" for number in range(modules)]
            write_private(os.path.join(scratch, "module.pw"), "pelto\n")
            config = os.path.join(scratch, "exporter.yml")
            write_private(config, "modules:\n" + "".join(
                f"  {name}: {{address: 127.0.0.1, port: {port}, password_file: module.pw}}\n"
                for name, port in zip(names, ports)))
            context = make_web_config(scratch)
            modes = [Mode(children, exporter, config, None, None, "plain", clients),
                     Mode(children, exporter, config, os.path.join(scratch, "web.yml"), context,
                          "tls_basic_auth", clients)]
            figures = {"modules": modules, "clients": clients, "seconds": seconds, "turns": turns,
                       "rate": rate}
            figures.update(measure(modes, names, seconds, turns, rate))
            figures["bcrypt_check_ms"] = bcrypt_ms()
        except Failure as failure:
            sys.exit(f"exporter_tls.py: {failure}")
        finally:
            children.stop_all()
    write_results(results, "exporter-tls.json", figures)
    record("exporter-tls", [
        (goal, figures[pacing]["ratio"], f"{figures[pacing]['tls_basic_auth']['cpu_us_per_probe']} "
         f"against {figures[pacing]['plain']['cpu_us_per_probe']} µs")
        for goal, pacing in (("tls-back-to-back", "back_to_back"), ("tls-paced", "paced"))])
    print(f"qx40-exporter, {clients} kept-alive connections probing {modules} modules, {seconds} s "
          f"for each mode in {turns} turns, back to back and then {rate} probes a second:")
    for pacing, title in (("back_to_back", "back to back"), ("paced", f"{rate} a second")):
        plain, tls = figures[pacing]["plain"], figures[pacing]["tls_basic_auth"]
        print(f"  {title}: CPU per probe, plain HTTP {plain['cpu_us_per_probe']} µs "
              f"({plain['probes']} probes); TLS and basic auth {tls['cpu_us_per_probe']} µs "
              f"({tls['probes']} probes); {figures[pacing]['ratio']}x plain")
    print(f"  one bcrypt check (cost 10): {figures['bcrypt_check_ms']} ms, what each probe "
          "would cost if passwords were not remembered")


if __name__ == "__main__":
    main()
