#!/usr/bin/env python3
"""A site for qx40-mqtt: 1,000 simulated modules (one qx40-sim process) polled at a 1 s interval
into a local Debian mosquitto, by contenders that take turns, in ROUNDS interleaved rounds so that
the machine's drift and other load fall on all alike:
- the bridge with TCP_NODELAY off and on on its broker socket (the same build, the option set
  either way by the preloaded qx40_bench_tcp_nodelay), each a fresh process whose start is left
  to settle before it is watched;
- the bare exchange (qx40_bench_exporter_bare_probe) against the same modules paced as the
  bridge polls them, one thread sleeping until each is due, 1,000 a second; and back to back;
- Node-RED doing the bridge's job (node_red_peer.py), where Node 18 or later and npm are here.
Last, the bridge as built, reloaded with 100 of the modules replaced by stalled ones (a second
qx40-sim process, so that holding their connections costs the healthy modules' simulator
nothing). mosquitto runs with set_tcp_nodelay, so that the lateness measured is the publisher's,
not the broker's delay of small messages to the subscriber. mosquitto_sub records every state
message with the time it arrived. Everything on loopback; every child ended by its process id.

Every document of the simulator differs from the one before, so every healthy poll publishes its
state: the change rule predicts one state message per healthy module and interval.

A poll's due times are the module's first poll plus whole intervals; a state's lateness is taken
against the least late state of its module in the window, which stands for the due time plus the
exchange itself.

Prints, and writes to RESULTS/mqtt-site.json: per contender its CPU time per poll (user and
system; per exchange for the bare one), its peak resident memory, the healthy states' p50/p99
lateness and state messages per second against the prediction; the bridge against the paced
and the back-to-back bare exchange.

Usage: mqtt_site.py QX40_SIM QX40_MQTT BARE_PROBE NODELAY_SHIM RESULTS
                    [SECONDS [MODULES [STALLED [ROUNDS]]]]
(SECONDS watched per contender in all, split over the ROUNDS)
"""
import os
import signal
import sys
import time

sys.dont_write_bytecode = True  # nothing written into the source tree
sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "tests",
                                "support"))
from loopback_site import (SIM_READY, Children, Failure, bare_run, free_port,  # noqa: E402
                           memory_kib, percentile, site_main, wait_for, watch_process,
                           write_private, write_results)
import node_red_peer  # noqa: E402
from results_file import record  # noqa: E402

INTERVAL = 1.0
SETTLE = 5  # seconds: every module past its first poll and announcements, a reload's clearing done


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


class Tally:
    """A contender's windows: CPU seconds, polls due and peak memory over its turns."""

    def __init__(self):
        self.user = self.system = self.seconds = 0.0
        self.polls = 0
        self.rss_peak = 0
        self.windows = []
        self.turns = []  # CPU per poll and peak memory of each turn

    def watch(self, pid, seconds, polled):
        start, end, user, system, peak_rss = watch_process(pid, seconds)
        polls = polled * (end - start) / INTERVAL
        self.user += user
        self.system += system
        self.seconds += end - start
        self.polls += polls
        self.rss_peak = max(self.rss_peak, peak_rss)
        self.windows.append((start, end))
        self.turns.append((round((user + system) / polls * 1e6, 1), round(peak_rss / 1024, 1)))

    def figures(self, states_log, healthy):
        late, states, heard = [], 0, set()
        for start, end in self.windows:
            arrivals = {module: times for module, times in
                        state_arrivals(states_log, start, end).items() if module in healthy}
            states += sum(len(times) for times in arrivals.values())
            heard |= set(arrivals)
            late += lateness_ms(arrivals)
        per_poll = lambda seconds: round(seconds / self.polls * 1e6, 1)
        return {
            "seconds": round(self.seconds, 1),
            "polls_due": round(self.polls),
            "cpu_seconds": round(self.user + self.system, 3),
            "cpu_us_per_poll": per_poll(self.user + self.system),
            "user_us_per_poll": per_poll(self.user),
            "system_us_per_poll": per_poll(self.system),
            "rss_peak_mib": round(self.rss_peak / 1024, 1),
            "turns_cpu_us_per_poll": [cpu for cpu, _ in self.turns],
            "turns_rss_peak_mib": [rss for _, rss in self.turns],
            "healthy_states": states,
            "healthy_states_per_second": round(states / self.seconds, 1),
            "predicted_states_per_second": round(len(healthy) / INTERVAL, 1),
            "healthy_modules_heard": len(heard),
            "healthy_late_p50_ms": round(percentile(late, 0.50), 2),
            "healthy_late_p99_ms": round(percentile(late, 0.99), 2),
        }


def start_bridge(children, name, program, config, nodelay=None):
    env = None
    if nodelay is not None:
        env = dict(os.environ, LD_PRELOAD=nodelay[0], QX40_BENCH_TCP_NODELAY=nodelay[1])
    bridge = children.start(name, [program, f"--config.file={config}"], env)
    wait_for(f"{name}'s broker", lambda: "connected to the broker" in children.log(name),
             time.monotonic() + 60, 0.1)
    return bridge


def stop(children, name, child):
    status = children.stop(child)
    if status != 0:
        raise Failure(f"{name} did not stop cleanly ({status}): {children.log(name)[-2000:]}")


def bridge_turn(children, name, program, config, nodelay, tally, seconds, modules):
    bridge = start_bridge(children, name, program, config, nodelay)
    time.sleep(SETTLE)
    tally.watch(bridge.pid, seconds, modules)
    stop(children, name, bridge)


def node_red_turn(children, name, red_js, user_dir, tally, seconds, modules):
    peer = children.start(name, node_red_peer.command(red_js, user_dir))
    wait_for("Node-RED's flows and broker",
             lambda: (node_red_peer.READY in children.log(name) and
                      "Connected to broker" in children.log(name)) or peer.poll() is not None,
             time.monotonic() + 120, 0.2)
    if peer.poll() is not None:
        raise Failure(f"Node-RED ended: {children.log(name)[-2000:]}")
    time.sleep(SETTLE)
    tally.watch(peer.pid, seconds, modules)
    children.stop(peer)


def bare_turns(bare_probe, ports_file, seconds, modules, figures):
    """The bare exchange paced as the bridge polls (one thread, `modules` a second), then back to
    back; CPU seconds and exchanges added to `figures`."""
    for kind, exchanges, pacing in (("paced", round(seconds * modules / INTERVAL),
                                     [round(modules / INTERVAL)]),
                                    ("back_to_back", 5 * modules, [])):
        found = bare_run(bare_probe, ports_file, exchanges, *pacing)
        into = figures.setdefault(kind, {"exchanges": 0, "failed": 0, "cpu_seconds": 0.0,
                                         "user_seconds": 0.0, "system_seconds": 0.0})
        for key in into:
            into[key] += found[key]


def bare_figures(found):
    per = lambda key: round(found[key] / found["exchanges"] * 1e6, 1)
    return {"exchanges": found["exchanges"], "failed": found["failed"],
            "cpu_us_per_exchange": per("cpu_seconds"), "user_us_per_exchange": per("user_seconds"),
            "system_us_per_exchange": per("system_seconds")}


def stalled_phase(children, program, config, broker_port, names, ports, modules, stalled,
                  seconds, states_log):
    """The bridge as built, reloaded with `stalled` of its modules replaced by stalled ones."""
    write_config(config, broker_port, list(zip(names[:modules], ports[:modules])))
    bridge = start_bridge(children, "bridge-stalled", program, config)
    time.sleep(SETTLE)
    print(f"mqtt site: {stalled} of them stalled, {seconds} s", file=sys.stderr)
    write_config(config, broker_port,
                 list(zip(names[:modules - stalled], ports[:modules - stalled])) +
                 list(zip(names[modules:], ports[modules:])))
    bridge.send_signal(signal.SIGHUP)
    wait_for("the reload", lambda: "configuration reloaded" in children.log("bridge-stalled"),
             time.monotonic() + 60, 0.1)
    time.sleep(SETTLE)
    tally = Tally()
    tally.watch(bridge.pid, seconds, modules)
    figures = {"rss_end_mib": round(memory_kib(bridge.pid, "VmRSS") / 1024, 1),
               "rss_high_water_mib": round(memory_kib(bridge.pid, "VmHWM") / 1024, 1),
               "threads_end": memory_kib(bridge.pid, "Threads")}
    stop(children, "bridge-stalled", bridge)
    return tally, figures


def run(sim, bridge_program, bare_probe, shim, results, seconds, modules, stalled, rounds,
        scratch):
    children = Children(scratch)
    try:
        ports = []
        for name, count, faults in (("site", modules, []), ("stalled", stalled, ["--stall"])):
            child = children.start(name, [sim, "--port", "0", "--modules", str(count), *faults,
                                          "--exit-after", str(8 * seconds + 1800)])
            ports += children.ready_ports(name, child, SIM_READY, count, time.monotonic() + 60)
        names = [f"m{number:04d}" for number in range(1, modules + stalled + 1)]
        healthy = list(zip(names[:modules], ports[:modules]))
        write_private(os.path.join(scratch, "module.pw"), "pelto\n")
        ports_file = os.path.join(scratch, "healthy-ports")
        with open(ports_file, "w") as out:
            out.write("\n".join(map(str, ports[:modules])) + "\n")

        broker_port = free_port()
        with open(os.path.join(scratch, "mosquitto.conf"), "w") as out:
            out.write(f"user root\npersistence false\nlog_dest stderr\nset_tcp_nodelay true\n"
                      f"listener {broker_port} 127.0.0.1\nallow_anonymous true\n")
        broker = children.start("broker", ["mosquitto", "-c", "mosquitto.conf"])
        wait_for("mosquitto", lambda: " running" in children.log("broker") or broker.poll(),
                 time.monotonic() + 30, 0.1)
        states_log = os.path.join(scratch, "states.log")  # the child's output
        children.start("states", ["mosquitto_sub", "-p", str(broker_port), "-t", "qx40/+/state",
                                  "-F", "%U %t"])
        config = os.path.join(scratch, "bridge.yml")
        write_config(config, broker_port, healthy)

        figures = {"modules": modules, "stalled": stalled, "rounds": rounds}
        try:
            red_js = node_red_peer.install()
            user_dir = os.path.join(scratch, "node-red")
            node_red_peer.write_user_dir(user_dir, free_port(), broker_port, healthy)
            figures["node_red_version"] = node_red_peer.VERSION
        except node_red_peer.Unavailable as reason:
            red_js = None
            figures["node_red_left_out"] = str(reason)
            print(f"mqtt site: Node-RED left out: {reason}", file=sys.stderr)

        turn = seconds / rounds
        tallies = {"nodelay_off": Tally(), "nodelay_on": Tally(), "node_red": Tally()}
        bare = {}
        print(f"mqtt site: {modules} modules, {rounds} rounds of {turn:.0f} s a contender",
              file=sys.stderr)
        for number in range(rounds):
            contenders = [
                lambda n: bridge_turn(children, f"bridge-off-{n}", bridge_program, config,
                                      (shim, "0"), tallies["nodelay_off"], turn, modules),
                lambda n: bridge_turn(children, f"bridge-on-{n}", bridge_program, config,
                                      (shim, "1"), tallies["nodelay_on"], turn, modules),
                lambda n: bare_turns(bare_probe, ports_file, turn, modules, bare),
            ]
            if red_js:
                contenders.append(lambda n: node_red_turn(children, f"node-red-{n}", red_js,
                                                          user_dir, tallies["node_red"], turn,
                                                          modules))
            for contender in contenders if number % 2 == 0 else reversed(contenders):
                contender(number)
            print(f"mqtt site: round {number + 1} of {rounds} done", file=sys.stderr)

        stalled_tally, end_figures = stalled_phase(children, bridge_program, config, broker_port,
                                                   names, ports, modules, stalled, turn * 2,
                                                   states_log)
        time.sleep(2)  # the last states of the windows written down
        healthy_names = set(names[:modules])
        for key, tally in tallies.items():
            if tally.windows:
                figures[key] = tally.figures(states_log, healthy_names)
        figures["bare_exchange_paced"] = bare_figures(bare["paced"])
        figures["bare_exchange"] = bare_figures(bare["back_to_back"])
        figures[f"{stalled}_stalled"] = stalled_tally.figures(
            states_log, set(names[:modules - stalled]))
        figures.update(end_figures)
    finally:
        unclean = children.stop_all()
    if any(name.startswith("bridge") for name, _ in unclean):
        raise Failure(f"a bridge did not stop cleanly: {unclean}")

    write_results(results, "mqtt-site.json", figures)
    record("mqtt-site", goal_figures(figures))
    return figures


def goal_figures(figures):
    """The goals' figures, for bench/write_performance.py: the bridge as built (TCP_NODELAY off)."""
    bridge, some = figures["nodelay_off"], figures[f"{figures['stalled']}_stalled"]
    poll, paced = bridge["cpu_us_per_poll"], figures["bare_exchange_paced"]["cpu_us_per_exchange"]
    states = [phase["healthy_states_per_second"] / phase["predicted_states_per_second"]
              for phase in (bridge, some)]
    return [("mqtt-cpu", round(poll / paced, 2), f"{poll} against {paced} µs"),
            ("mqtt-memory", figures["rss_high_water_mib"], ""),
            ("mqtt-late-p99", max(bridge["healthy_late_p99_ms"], some["healthy_late_p99_ms"]),
             f"{bridge['healthy_late_p99_ms']} with none stalled, {some['healthy_late_p99_ms']} "
             "with some"),
            ("mqtt-states", round(max(states, key=lambda share: abs(share - 1)), 4),
             f"{bridge['healthy_states_per_second']} of {bridge['predicted_states_per_second']} "
             f"and {some['healthy_states_per_second']} of {some['predicted_states_per_second']} a "
             "second")]


def report(figures):
    paced = figures["bare_exchange_paced"]["cpu_us_per_exchange"]
    back = figures["bare_exchange"]["cpu_us_per_exchange"]
    print(f"qx40-mqtt, {figures['modules']} modules at 1 s, {figures['rounds']} rounds "
          "interleaved; mosquitto with set_tcp_nodelay:")
    print(f"  bare exchange            paced {paced} µs, back to back {back} µs per exchange")
    for key, title in (("nodelay_off", "bridge, TCP_NODELAY off"),
                       ("nodelay_on", "bridge, TCP_NODELAY on"),
                       ("node_red", f"Node-RED {figures.get('node_red_version', '')}")):
        found = figures.get(key)
        if not found:
            continue
        cpu = found["cpu_us_per_poll"]
        turns, peaks = found["turns_cpu_us_per_poll"], found["turns_rss_peak_mib"]
        print(f"  {title:25}{cpu} µs a poll ({found['user_us_per_poll']} + "
              f"{found['system_us_per_poll']}; turns {min(turns)}-{max(turns)}), "
              f"{cpu / paced:.2f}x paced, {cpu / back:.2f}x back to back; peak "
              f"{min(peaks)}-{max(peaks)} MiB; lateness p50/p99 "
              f"{found['healthy_late_p50_ms']}/{found['healthy_late_p99_ms']} ms; "
              f"{found['healthy_states_per_second']} states/s of "
              f"{found['predicted_states_per_second']}")
    if "node_red_left_out" in figures:
        print(f"  Node-RED                 left out: {figures['node_red_left_out']}")
    some = figures[f"{figures['stalled']}_stalled"]
    title = f"{figures['stalled']} stalled (as built)"
    print(f"  {title:25}{some['cpu_us_per_poll']} µs a poll; peak "
          f"{some['rss_peak_mib']} MiB, high-water {figures['rss_high_water_mib']} MiB, "
          f"{figures['threads_end']} threads; healthy lateness p50/p99 "
          f"{some['healthy_late_p50_ms']}/{some['healthy_late_p99_ms']} ms; "
          f"{some['healthy_states_per_second']} states/s of {some['predicted_states_per_second']}")


def main():
    site_main("mqtt_site.py", 4, [120, 1000, 100, 6], run, report)


if __name__ == "__main__":
    main()
