#!/usr/bin/env python3
"""A site for qx40-mqtt: 1,000 simulated modules (one qx40-sim process) polled at a 1 s interval
through one bridge and a local Debian mosquitto for a minute, then, after a reload, with 100 of
them replaced by stalled ones (a second qx40-sim process, so that holding their connections costs
the healthy modules' simulator nothing); between the two, the bare exchange
(qx40_bench_exporter_bare_probe) against the same healthy modules back to back on one thread.
mosquitto_sub records every state message with the time it arrived. Everything on loopback;
every child ended by its process id at the end.

Every document of the simulator differs from the one before, so every healthy poll publishes its
state: the change rule predicts one state message per healthy module and interval.

A poll's due times are the module's first poll plus whole intervals; a state's lateness is taken
against the least late state of its module in the phase, which stands for the due time plus the
exchange itself.

Prints, and writes to RESULTS/mqtt-site.json: the bridge's CPU time per poll (user and system)
and the bare exchange's, its resident memory, the healthy states' p50/p99 lateness in each phase,
and state messages per second against the prediction.

Usage: mqtt_site.py QX40_SIM QX40_MQTT BARE_PROBE RESULTS [SECONDS [MODULES [STALLED]]]
"""
import os
import signal
import sys
import tempfile
import time

sys.dont_write_bytecode = True  # nothing written into the source tree
sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "tests",
                                "support"))
from loopback_site import (SIM_READY, Children, Failure, free_port, memory_kib,  # noqa: E402
                           wait_for, watch_process, write_private, write_results)
from exporter_site import bare_run, percentile  # noqa: E402
from results_file import record  # noqa: E402

INTERVAL = 1.0


def write_config(path, broker_port, modules):
    write_private(path, "modules:\n" + "".join(
        f"  {name}: {{address: 127.0.0.1, port: {port}, password_file: module.pw, "
        f"interval: 1s}}\n" for name, port in modules) +
        f"mqtt:\n  broker: mqtt://127.0.0.1:{broker_port}\n  client_id: qx40-mqtt-bench\n")


def state_arrivals(log_path, start, end):
    """Per module, the arrival times of its states between start and end (Unix seconds)."""
    arrivals = {}
    with open(log_path, encoding="utf-8", errors="replace") as log:
        for line in log:
            words = line.split()
            if len(words) != 2 or not words[1].endswith("/state"):
                continue
            at = float(words[0])
            if start <= at < end:
                arrivals.setdefault(words[1].split("/")[1], []).append(at)
    return arrivals


def lateness_ms(arrivals):
    late = []
    for times in arrivals.values():
        first = times[0]
        offsets = [at - first - round((at - first) / INTERVAL) * INTERVAL for at in times]
        least = min(offsets)
        late += [(offset - least) * 1e3 for offset in offsets]
    return late


def measure_phase(seconds, bridge, states_log, healthy, polled):
    """One phase: `healthy` the names of the healthy modules, `polled` how many are polled."""
    time.sleep(5)  # every module past its first poll, the reload's clearing done
    start, end, user, system, peak_rss = watch_process(bridge.pid, seconds)
    time.sleep(2)  # the last states of the window written down
    arrivals = {module: times for module, times in state_arrivals(states_log, start, end).items()
                if module in healthy}
    states = sum(len(times) for times in arrivals.values())
    late = lateness_ms(arrivals)
    healthy_polls = len(healthy) * (end - start) / INTERVAL
    polls = polled * (end - start) / INTERVAL
    return {
        "seconds": round(end - start, 1),
        "polls_due": round(polls),
        "bridge_cpu_seconds": round(user + system, 3),
        "bridge_cpu_us_per_poll": round((user + system) / polls * 1e6, 1),
        "bridge_user_us_per_poll": round(user / polls * 1e6, 1),
        "bridge_system_us_per_poll": round(system / polls * 1e6, 1),
        "rss_peak_mib": round(peak_rss / 1024, 1),
        "healthy_states": states,
        "healthy_states_per_second": round(states / (end - start), 1),
        "predicted_states_per_second": round(healthy_polls / (end - start), 1),
        "healthy_modules_heard": len(arrivals),
        "healthy_late_p50_ms": round(percentile(late, 0.50), 2),
        "healthy_late_p99_ms": round(percentile(late, 0.99), 2),
    }


def run(sim, bridge_program, bare_probe, results, seconds, modules, stalled, scratch):
    children = Children(scratch)
    try:
        ports = []
        for name, count, faults in (("site", modules, []), ("stalled", stalled, ["--stall"])):
            child = children.start(name, [sim, "--port", "0", "--modules", str(count), *faults,
                                          "--exit-after", str(2 * seconds + 600)])
            ports += children.ready_ports(name, child, SIM_READY, count, time.monotonic() + 60)
        names = [f"m{number:04d}" for number in range(1, modules + stalled + 1)]
        write_private(os.path.join(scratch, "module.pw"), "pelto\n")

        broker_port = free_port()
        with open(os.path.join(scratch, "mosquitto.conf"), "w") as out:
            out.write(f"user root\npersistence false\nlog_dest stderr\n"
                      f"listener {broker_port} 127.0.0.1\nallow_anonymous true\n")
        broker = children.start("broker", ["mosquitto", "-c", "mosquitto.conf"])
        wait_for("mosquitto", lambda: " running" in children.log("broker") or broker.poll(),
                 time.monotonic() + 30, 0.1)
        states_log = os.path.join(scratch, "states.log")  # the child's output
        children.start("states", ["mosquitto_sub", "-p", str(broker_port), "-t", "qx40/+/state",
                                  "-F", "%U %t"])

        config = os.path.join(scratch, "bridge.yml")
        write_config(config, broker_port, list(zip(names[:modules], ports[:modules])))
        bridge = children.start("bridge", [bridge_program, f"--config.file={config}"])
        wait_for("the bridge's broker", lambda: "connected to the broker" in children.log("bridge"),
                 time.monotonic() + 60, 0.1)

        figures = {"modules": modules, "stalled": stalled}
        print(f"mqtt site: {modules} modules, {seconds} s", file=sys.stderr)
        figures["none_stalled"] = measure_phase(seconds, bridge, states_log,
                                                set(names[:modules]), modules)

        ports_file = os.path.join(scratch, "healthy-ports")
        with open(ports_file, "w") as out:
            out.write("\n".join(map(str, ports[:modules])) + "\n")
        figures["bare_exchange"] = bare_run(bare_probe, ports_file, 20 * modules)

        print(f"mqtt site: {stalled} of them stalled, {seconds} s", file=sys.stderr)
        write_config(config, broker_port,
                     list(zip(names[:modules - stalled], ports[:modules - stalled])) +
                     list(zip(names[modules:], ports[modules:])))
        bridge.send_signal(signal.SIGHUP)
        wait_for("the reload", lambda: "configuration reloaded" in children.log("bridge"),
                 time.monotonic() + 60, 0.1)
        figures[f"{stalled}_stalled"] = measure_phase(
            seconds, bridge, states_log, set(names[:modules - stalled]), modules)
        figures["rss_end_mib"] = round(memory_kib(bridge.pid, "VmRSS") / 1024, 1)
        figures["rss_high_water_mib"] = round(memory_kib(bridge.pid, "VmHWM") / 1024, 1)
        figures["threads_end"] = memory_kib(bridge.pid, "Threads")
    finally:
        unclean = children.stop_all()
    if any(name == "bridge" for name, _ in unclean):
        raise Failure(f"the bridge did not stop cleanly: {unclean}")

    write_results(results, "mqtt-site.json", figures)
    record("mqtt-site", goal_figures(figures))
    return figures


def goal_figures(figures):
    """The goals' figures, for bench/write_performance.py."""
    none, some = figures["none_stalled"], figures[f"{figures['stalled']}_stalled"]
    poll, bare = none["bridge_cpu_us_per_poll"], figures["bare_exchange"]["cpu_us_per_exchange"]
    states = [phase["healthy_states_per_second"] / phase["predicted_states_per_second"]
              for phase in (none, some)]
    return [("mqtt-cpu", round(poll / bare, 2), f"{poll} against {bare} µs"),
            ("mqtt-memory", figures["rss_high_water_mib"], ""),
            ("mqtt-late-p99", max(none["healthy_late_p99_ms"], some["healthy_late_p99_ms"]),
             f"{none['healthy_late_p99_ms']} with none stalled, {some['healthy_late_p99_ms']} "
             "with some"),
            ("mqtt-states", round(max(states, key=lambda share: abs(share - 1)), 4),
             f"{none['healthy_states_per_second']} of {none['predicted_states_per_second']} and "
             f"{some['healthy_states_per_second']} of {some['predicted_states_per_second']} a "
             "second")]


def report(figures):
    none, some = figures["none_stalled"], figures[f"{figures['stalled']}_stalled"]
    bare = figures["bare_exchange"]["cpu_us_per_exchange"]
    print(f"qx40-mqtt, {figures['modules']} modules at 1 s "
          f"(none stalled | {figures['stalled']} stalled):")
    print(f"  CPU per poll           {none['bridge_cpu_us_per_poll']} µs | "
          f"{some['bridge_cpu_us_per_poll']} µs; bare exchange {bare} µs "
          f"({none['bridge_cpu_us_per_poll'] / bare:.2f}x)")
    print(f"  user + system          {none['bridge_user_us_per_poll']} + "
          f"{none['bridge_system_us_per_poll']} µs; bare "
          f"{figures['bare_exchange']['user_us_per_exchange']} + "
          f"{figures['bare_exchange']['system_us_per_exchange']} µs")
    print(f"  resident memory        peak {none['rss_peak_mib']} | {some['rss_peak_mib']} MiB; "
          f"high-water {figures['rss_high_water_mib']} MiB; {figures['threads_end']} threads")
    print(f"  healthy lateness p50/p99 {none['healthy_late_p50_ms']}/{none['healthy_late_p99_ms']} "
          f"| {some['healthy_late_p50_ms']}/{some['healthy_late_p99_ms']} ms")
    print(f"  states per second      {none['healthy_states_per_second']} (predicted "
          f"{none['predicted_states_per_second']}) | {some['healthy_states_per_second']} "
          f"(predicted {some['predicted_states_per_second']}); modules heard "
          f"{none['healthy_modules_heard']} | {some['healthy_modules_heard']}")


def main():
    sim, bridge, bare_probe, results = (os.path.abspath(path) for path in sys.argv[1:5])
    seconds, modules, stalled = (int(arg) for arg in sys.argv[5:] + ["60", "1000", "100"][
        len(sys.argv) - 5:])
    with tempfile.TemporaryDirectory(prefix="qx40-mqtt-site-") as scratch:
        try:
            figures = run(sim, bridge, bare_probe, results, seconds, modules, stalled, scratch)
        except Failure as failure:
            sys.exit(f"mqtt_site.py: {failure}")
    report(figures)


if __name__ == "__main__":
    main()
