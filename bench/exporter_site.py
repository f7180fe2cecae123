#!/usr/bin/env python3
"""A site for qx40-exporter: 1,000 simulated modules (one qx40-sim process) probed by Debian's
Prometheus at a 1 s interval for a minute, then the same with 100 of them stalled; between the
two, the bare exchange (qx40_bench_exporter_bare_probe) against the same modules, back to back on
one thread and then paced like the exporter's connection threads. Last, for comparison, Debian's
blackbox_exporter probes the healthy modules' status URL under a Prometheus of its own, with the
exporter left idle. The stalled modules are a second qx40-sim process, so that holding their
connections costs the healthy modules' simulator nothing and only the exporter is measured.
Everything on loopback; every child ended by its process id at the end.

Prints, and writes to RESULTS/exporter-site.json: the exporter's CPU time per probe (user and
system) and the bare exchange's, the exporter's resident memory, healthy probes' p50/p99 duration (as the exporter
measures it and as Prometheus sees the scrape) in each phase, and their failed scrapes; and
blackbox_exporter's CPU time per probe and resident memory beside ours (left out, and said so,
where prometheus-blackbox-exporter is not installed). The goals' figures go to
bench/results/exporter-site.jsonl, for bench/write_performance.py.

Usage: exporter_site.py QX40_SIM QX40_EXPORTER BARE_PROBE RESULTS [SECONDS [MODULES [STALLED]]]
"""
import json
import os
import re
import shutil
import sys
import time
import urllib.parse
import urllib.request

sys.dont_write_bytecode = True  # nothing written into the source tree
sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "tests",
                                "support"))
from loopback_site import (EXPORTER_READY, SIM_READY, Children, Failure,  # noqa: E402
                           bare_run, free_port, memory_kib, percentile, probe_job, site_main,
                           start_prometheus, wait_for, watch_process, write_private,
                           write_results)
from results_file import record  # noqa: E402

BLACKBOX = "prometheus-blackbox-exporter"
BLACKBOX_PARAMS = "    params: {module: [qx40]}\n"
# One GET of the status URL, as a site would probe a module with blackbox_exporter.
BLACKBOX_CONFIG = """modules:
  qx40:
    prober: http
    timeout: 1s
    http:
      method: GET
      valid_status_codes: [200]
      preferred_ip_protocol: ip4
"""


def http_get(url):
    with urllib.request.urlopen(url, timeout=30) as answer:
        return answer.read().decode("utf-8")


def probes_served(exporter_port):
    metrics = http_get(f"http://127.0.0.1:{exporter_port}/metrics")
    return sum(float(value) for value in
               re.findall(r"^qx40_exporter_probes_total\{[^}]*\} (\S+)$", metrics, re.MULTILINE))


def query(api_port, expression, at):
    url = f"http://127.0.0.1:{api_port}/api/v1/query?" + urllib.parse.urlencode(
        {"query": expression, "time": f"{at:.3f}"})
    body = json.loads(http_get(url))
    if body["status"] != "success":
        raise Failure(f"{expression}: {body}")
    return body["data"]["result"]


def samples(api_port, expression, start, end):
    """Every sample of a range selector from start to end, over all its series."""
    window = int(end - start)
    values = []
    for series in query(api_port, f"{expression}[{window}s]", end):
        values += [float(value) for _, value in series["values"]]
    return values


def write_targets(path, healthy, stalled):
    groups = [{"targets": healthy, "labels": {"kind": "healthy"}}]
    if stalled:
        groups.append({"targets": stalled, "labels": {"kind": "stalled"}})
    with open(path + ".new", "w") as out:
        json.dump(groups, out)
    os.replace(path + ".new", path)  # Prometheus never reads half a file


def measure_phase(name, seconds, exporter, exporter_port, api_port, expected):
    """Waits until the expected targets are scraped, then measures one phase."""

    def settled():
        found = query(api_port, 'count by (kind) (up{job="qx40"})', time.time())
        counts = {series["metric"].get("kind"): int(float(series["value"][1])) for series in found}
        return counts == expected

    wait_for(f"the targets of phase {name}", settled, time.monotonic() + 60, 0.5)
    time.sleep(5)  # every target past its first scrape, and the old ones gone
    probes0 = probes_served(exporter_port)
    start, end, user, system, peak_rss = watch_process(exporter.pid, seconds)
    probes = probes_served(exporter_port) - probes0
    time.sleep(2)  # the last scrapes of the window stored
    healthy = '{kind="healthy"}'
    durations = samples(api_port, "qx40_probe_duration_seconds" + healthy, start, end)
    scrapes = samples(api_port, "scrape_duration_seconds" + healthy, start, end)
    ups = samples(api_port, "up" + healthy, start, end)
    successes = samples(api_port, "qx40_probe_success" + healthy, start, end)
    return {
        "seconds": round(end - start, 1),
        "probes": probes,
        "exporter_cpu_seconds": round(user + system, 3),
        "exporter_cpu_us_per_probe": round((user + system) / probes * 1e6, 1),
        "exporter_user_us_per_probe": round(user / probes * 1e6, 1),
        "exporter_system_us_per_probe": round(system / probes * 1e6, 1),
        "rss_peak_mib": round(peak_rss / 1024, 1),
        "healthy_scrapes": len(ups),
        "healthy_failed_scrapes": sum(1 for up in ups if up != 1),
        "healthy_failed_probes": sum(1 for success in successes if success != 1),
        "healthy_probe_p50_ms": round(percentile(durations, 0.50) * 1e3, 2),
        "healthy_probe_p99_ms": round(percentile(durations, 0.99) * 1e3, 2),
        "healthy_scrape_p50_ms": round(percentile(scrapes, 0.50) * 1e3, 2),
        "healthy_scrape_p99_ms": round(percentile(scrapes, 0.99) * 1e3, 2),
    }


def blackbox_phase(children, scratch, ports, seconds):
    """blackbox_exporter probing the modules on `ports` once a second under a Prometheus of its
    own: its CPU time per probe and resident memory."""
    with open(os.path.join(scratch, "blackbox.yml"), "w") as out:
        out.write(BLACKBOX_CONFIG)
    blackbox_port, api_port = free_port(), free_port()
    blackbox = children.start("blackbox", [BLACKBOX, "--config.file=blackbox.yml",
                                           f"--web.listen-address=127.0.0.1:{blackbox_port}",
                                           "--log.level=warn"])
    wait_for("blackbox_exporter", lambda: _answers(blackbox_port, "/-/healthy"),
             time.monotonic() + 60, 0.5)
    targets = os.path.join(scratch, "blackbox-targets.json")
    with open(targets, "w") as out:
        json.dump([{"targets": [f"http://127.0.0.1:{port}/current_state.xml?pw=pelto"
                                for port in ports]}], out)
    with open(os.path.join(scratch, "prometheus-blackbox.yml"), "w") as out:
        out.write(f"""global:
  scrape_interval: 1s
  scrape_timeout: 1s
scrape_configs:
{probe_job("blackbox", targets, f"127.0.0.1:{blackbox_port}", BLACKBOX_PARAMS)}""")
    children.start("prometheus-blackbox", [
        "prometheus", "--config.file=prometheus-blackbox.yml", "--storage.tsdb.path=data-blackbox",
        f"--web.listen-address=127.0.0.1:{api_port}", "--log.level=warn"])
    wait_for("blackbox_exporter's Prometheus", lambda: _answers(api_port), time.monotonic() + 60,
             0.5)

    def settled():
        found = query(api_port, 'count(up{job="blackbox"})', time.time())
        return found and int(float(found[0]["value"][1])) == len(ports)

    wait_for("blackbox_exporter's targets", settled, time.monotonic() + 60, 0.5)
    time.sleep(5)  # every target past its first scrape
    start, end, user, system, peak_rss = watch_process(blackbox.pid, seconds)
    time.sleep(2)  # the last scrapes of the window stored
    ups = samples(api_port, 'up{job="blackbox"}', start, end)
    successes = samples(api_port, 'probe_success{job="blackbox"}', start, end)
    cpu = user + system
    return {"seconds": round(end - start, 1), "probes": len(ups),
            "cpu_us_per_probe": round(cpu / len(ups) * 1e6, 1),
            "rss_peak_mib": round(peak_rss / 1024, 1),
            "failed_probes": sum(1 for success in successes if success != 1)}


def run(sim, exporter_program, bare_probe, results, seconds, modules, stalled, scratch):
    children = Children(scratch)
    try:
        total = modules + stalled
        ports = []
        for name, count, faults in (("site", modules, []), ("stalled", stalled, ["--stall"])):
            child = children.start(name, [sim, "--port", "0", "--modules", str(count), *faults,
                                          "--exit-after", str(2 * seconds + 600)])
            ports += children.ready_ports(name, child, SIM_READY, count, time.monotonic() + 60)
        names = [f"m{number:04d}" for number in range(1, total + 1)]
        write_private(os.path.join(scratch, "module.pw"), "pelto\n")
        config = os.path.join(scratch, "exporter.yml")
        write_private(config, "modules:\n" + "".join(
            f"  {name}: {{address: 127.0.0.1, port: {port}, password_file: module.pw}}\n"
            for name, port in zip(names, ports)))
        exporter = children.start("exporter", [exporter_program, f"--config.file={config}",
                                               "--web.listen-address=127.0.0.1:0"])
        [exporter_port] = children.ready_ports("exporter", exporter, EXPORTER_READY, 1,
                                               time.monotonic() + 60)

        targets = os.path.join(scratch, "targets.json")
        write_targets(targets, names[:modules], [])
        _, api_port = start_prometheus(children, "prometheus", exporter_port, targets)
        wait_for("Prometheus", lambda: _answers(api_port), time.monotonic() + 60, 0.5)

        figures = {"modules": modules, "stalled": stalled}
        print(f"exporter site: {modules} modules, {seconds} s", file=sys.stderr)
        figures["none_stalled"] = measure_phase("1", seconds, exporter, exporter_port, api_port,
                                                {"healthy": modules})

        ports_file = os.path.join(scratch, "healthy-ports")
        with open(ports_file, "w") as out:
            out.write("\n".join(map(str, ports[:modules])) + "\n")
        # Back to back on one thread (the goal's figure), then paced as the exporter's threads
        # are: 64 threads, each sleeping 64 ms after an exchange, about 1,000 a second.
        figures["bare_exchange"] = bare_run(bare_probe, ports_file, 20 * modules)
        figures["bare_exchange_paced"] = bare_run(bare_probe, ports_file, 10 * modules, 64, 64)

        print(f"exporter site: {stalled} of them stalled, {seconds} s", file=sys.stderr)
        write_targets(targets, names[:modules - stalled], names[modules:])
        figures[f"{stalled}_stalled"] = measure_phase(
            "2", seconds, exporter, exporter_port, api_port,
            {"healthy": modules - stalled, "stalled": stalled})
        figures["rss_end_mib"] = round(memory_kib(exporter.pid, "VmRSS") / 1024, 1)
        figures["rss_high_water_mib"] = round(memory_kib(exporter.pid, "VmHWM") / 1024, 1)
        figures["threads_end"] = memory_kib(exporter.pid, "Threads")

        if shutil.which(BLACKBOX):
            print(f"exporter site: blackbox_exporter on the {modules - stalled} healthy modules, "
                  f"{seconds} s", file=sys.stderr)
            write_targets(targets, [], [])  # the exporter idle meanwhile
            figures["blackbox"] = blackbox_phase(children, scratch, ports[:modules - stalled],
                                                 seconds)
    finally:
        children.stop_all()

    write_results(results, "exporter-site.json", figures)
    record("exporter-site", goal_figures(figures))
    return figures


def goal_figures(figures):
    none, some = figures["none_stalled"], figures[f"{figures['stalled']}_stalled"]
    probe, bare = none["exporter_cpu_us_per_probe"], figures["bare_exchange"]["cpu_us_per_exchange"]
    phases = (none, some)
    found = [
        ("exporter-cpu", round(probe / bare, 2), f"{probe} against {bare} µs"),
        ("exporter-memory", figures["rss_high_water_mib"], ""),
        ("exporter-stalled-p99",
         round(some["healthy_probe_p99_ms"] / none["healthy_probe_p99_ms"], 2),
         f"{some['healthy_probe_p99_ms']} against {none['healthy_probe_p99_ms']} ms"),
        ("exporter-failed",
         sum(phase["healthy_failed_scrapes"] + phase["healthy_failed_probes"] for phase in phases),
         f"of {sum(phase['healthy_scrapes'] for phase in phases):,} scrapes")]
    blackbox = figures.get("blackbox")
    if blackbox:
        found.append(("exporter-blackbox", round(probe / blackbox["cpu_us_per_probe"], 2),
                      f"{probe} against {blackbox['cpu_us_per_probe']:,} µs"))
    return found


def _answers(port, path="/-/ready"):
    try:
        return http_get(f"http://127.0.0.1:{port}{path}") is not None
    except OSError:
        return False


def report(figures):
    none, some = figures["none_stalled"], figures[f"{figures['stalled']}_stalled"]
    bare = figures["bare_exchange"]["cpu_us_per_exchange"]
    paced = figures["bare_exchange_paced"]
    print(f"qx40-exporter, {figures['modules']} modules at 1 s "
          f"(none stalled | {figures['stalled']} stalled):")
    print(f"  CPU per probe          {none['exporter_cpu_us_per_probe']} µs | "
          f"{some['exporter_cpu_us_per_probe']} µs; bare exchange {bare} µs "
          f"({none['exporter_cpu_us_per_probe'] / bare:.2f}x)")
    print(f"  user + system          {none['exporter_user_us_per_probe']} + "
          f"{none['exporter_system_us_per_probe']} µs; bare "
          f"{figures['bare_exchange']['user_us_per_exchange']} + "
          f"{figures['bare_exchange']['system_us_per_exchange']} µs")
    print(f"  bare exchange paced    {paced['cpu_us_per_exchange']} µs (64 threads, 64 ms apart; "
          f"{none['exporter_cpu_us_per_probe'] / paced['cpu_us_per_exchange']:.2f}x)")
    print(f"  resident memory        peak {none['rss_peak_mib']} | {some['rss_peak_mib']} MiB; "
          f"high-water {figures['rss_high_water_mib']} MiB; {figures['threads_end']} threads")
    print(f"  healthy probe p50/p99  {none['healthy_probe_p50_ms']}/{none['healthy_probe_p99_ms']} "
          f"| {some['healthy_probe_p50_ms']}/{some['healthy_probe_p99_ms']} ms "
          f"({some['healthy_probe_p99_ms'] / none['healthy_probe_p99_ms']:.2f}x)")
    print(f"  healthy scrape p50/p99 {none['healthy_scrape_p50_ms']}/{none['healthy_scrape_p99_ms']} "
          f"| {some['healthy_scrape_p50_ms']}/{some['healthy_scrape_p99_ms']} ms")
    print(f"  healthy scrapes        {none['healthy_scrapes']}, {none['healthy_failed_scrapes']} "
          f"failed, {none['healthy_failed_probes']} probes failed | {some['healthy_scrapes']}, "
          f"{some['healthy_failed_scrapes']} failed, {some['healthy_failed_probes']} probes failed")
    blackbox = figures.get("blackbox")
    if blackbox:
        print(f"  blackbox_exporter      {blackbox['cpu_us_per_probe']} µs per probe, peak "
              f"{blackbox['rss_peak_mib']} MiB, {blackbox['failed_probes']} of "
              f"{blackbox['probes']} probes failed; qx40-exporter's CPU is "
              f"{none['exporter_cpu_us_per_probe'] / blackbox['cpu_us_per_probe']:.2f}x its")
    else:
        print(f"  blackbox_exporter      not measured: {BLACKBOX} is not installed")


def main():
    site_main("exporter_site.py", 3, [60, 1000, 100], run, report)


if __name__ == "__main__":
    main()
