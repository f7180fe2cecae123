#!/usr/bin/env python3
"""The exporter behind its web configuration as a site runs it: Debian's Prometheus scrapes
/probe and /metrics over https, with basic_auth and tls_config.ca_file, and every target must be
up. The certificates are made here with openssl, the password hash with htpasswd -B.

Usage: prometheus_over_tls.py QX40_SIM QX40_EXPORTER PROMETHEUS
Exit status 77 (skipped) when PROMETHEUS, openssl or htpasswd is not installed.
"""
import json
import os
import shutil
import sys
import time
import urllib.parse
import urllib.request

sys.dont_write_bytecode = True  # nothing written into the source tree
sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "support"))
from loopback_site import (EXPORTER_READY, SIM_READY, Children, bcrypt_hash,  # noqa: E402
                           check, make_certificates, run_in_scratch, start_prometheus, wait_for,
                           write_private)

PASSWORD = "pelto"
SCRAPER_PASSWORD = "scraper-secret"
MODULES = 3
RUN_LIMIT = 45  # seconds; every wait below ends by then
deadline = time.monotonic() + RUN_LIMIT


def up_by_instance(api_port):
    url = f"http://127.0.0.1:{api_port}/api/v1/query?" + urllib.parse.urlencode(
        {"query": "min_over_time(up[1m])"})
    with urllib.request.urlopen(url, timeout=10) as answer:
        body = json.load(answer)
    check(body["status"] == "success", f"{url}: {body}")
    return {series["metric"]["instance"]: series["value"][1] for series in body["data"]["result"]}


def run(sim, exporter, prometheus, scratch):
    children = Children(scratch)
    try:
        site = children.start("site", [sim, "--port", "0", "--modules", str(MODULES),
                                       "--exit-after", str(RUN_LIMIT + 15)])
        ports = children.ready_ports("site", site, SIM_READY, MODULES, deadline)
        write_private(os.path.join(scratch, "module.pw"), PASSWORD + "\n")
        modules = {f"module-{index}": port for index, port in enumerate(ports)}
        write_private(os.path.join(scratch, "exporter.yml"), "modules:\n" + "".join(
            f"  {name}: {{address: 127.0.0.1, port: {port}, password_file: module.pw}}\n"
            for name, port in modules.items()))

        make_certificates(scratch)
        write_private(os.path.join(scratch, "web.yml"), (
            "tls_server_config:\n  cert_file: server.pem\n  key_file: server.key\n"
            f"basic_auth_users:\n  prometheus: '{bcrypt_hash('prometheus', SCRAPER_PASSWORD)}'\n"))
        exporter_child = children.start(
            "exporter", [exporter, "--config.file=exporter.yml", "--web.config.file=web.yml",
                         "--web.listen-address=127.0.0.1:0"])
        [exporter_port] = children.ready_ports("exporter", exporter_child, EXPORTER_READY, 1,
                                               deadline)

        targets_file = os.path.join(scratch, "qx40-modules.yml")
        with open(targets_file, "w") as out:
            out.write("- targets: [" + ", ".join(modules) + "]\n")
        client = ("    scheme: https\n"
                  f"    basic_auth: {{username: prometheus, password: {SCRAPER_PASSWORD}}}\n"
                  f"    tls_config: {{ca_file: {os.path.join(scratch, 'ca.pem')}}}\n")
        prometheus_child, api_port = start_prometheus(children, prometheus, exporter_port,
                                                      targets_file, client)
        expected = set(modules) | {f"127.0.0.1:{exporter_port}"}

        # Every target scraped at least twice, and each of those scrapes up.
        def all_up():
            check(prometheus_child.poll() is None, f"prometheus ended: {children.log('prometheus')}")
            try:
                up = up_by_instance(api_port)
            except OSError:
                return None
            return up if set(up) == expected and all(value == "1" for value in up.values()) \
                else None

        wait_for("every target up over https", all_up, deadline, 0.5)
        unclean = children.stop_all()
        check(not unclean, f"children that did not stop cleanly on SIGTERM: {unclean}")
        print(f"{len(modules)} modules and the exporter up in Prometheus over https with basic auth")
    finally:
        children.stop_all()


def main():
    sim, exporter = (os.path.abspath(path) for path in sys.argv[1:3])
    prometheus = sys.argv[3]
    for program, package in ((prometheus, "prometheus"), ("openssl", "openssl"),
                             ("htpasswd", "apache2-utils")):
        if shutil.which(program) is None:
            print(f"SKIPPED: {program} is not installed (Debian package {package})")
            return 77
    return run_in_scratch("qx40-prometheus-tls-",
                          lambda scratch: run(sim, exporter, prometheus, scratch),
                          ("site", "exporter", "prometheus"))


if __name__ == "__main__":
    sys.exit(main())
