#!/usr/bin/env python3
"""The MQTT bridge's memory while the broker stalls: 1,000 simulated modules (one qx40-sim
process) polled at a 1 s interval through qx40-mqtt into a local Debian mosquitto; once every
module's state has reached a subscriber, the broker is stopped (SIGSTOP: it reads nothing more, so
the bridge's socket fills) for 60 s while the bridge's VmRSS is sampled once a second, then
continued (SIGCONT), and the bridge must publish again: once the broker has read what was
written during the stall (the bridge's socket and the broker's hold next to nothing), a new state
of every module reaches the subscriber.

Each bridge given (this tree's, and optionally an older one's for comparison) runs in turn
against the same simulator, each with a broker of its own. Everything on loopback; every child
ended by its process id at the end.

Prints, and writes to RESULTS/mqtt-stalled-broker.json: per bridge the resident memory before
the stall, its peak and last value during the stall, after the recovery, the bytes sent to the
broker but not read by it at the stall's end, what the bridge logged meanwhile, how long the
broker took to read that backlog and how long until every module was heard again, and the states
heard in each second after the stall.

Usage: mqtt_stalled_broker.py QX40_SIM QX40_MQTT RESULTS [--before OLD_QX40_MQTT]
                              [--seconds 60] [--modules 1000] [--keepalive SECONDS]
"""
import argparse
import bisect
import os
import signal
import subprocess
import sys
import tempfile
import time

sys.dont_write_bytecode = True  # nothing written into the source tree
sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "tests",
                                "support"))
from loopback_site import (SIM_READY, Children, Failure, check, free_port,  # noqa: E402
                           memory_kib, wait_for, write_private, write_results)
from results_file import record  # noqa: E402

SETTLE = 10  # seconds of ordinary publishing before the stall, past the first announcements
RECOVERY_WAIT = 120
DRAINED = 16384  # bytes in the bridge's socket to the broker and the broker's: about none


def write_config(path, broker_port, ports, keepalive):
    write_private(path, "modules:\n" + "".join(
        f"  m{number:04d}: {{address: 127.0.0.1, port: {port}, password_file: module.pw, "
        f"interval: 1s}}\n" for number, port in enumerate(ports, 1)) +
        f"mqtt:\n  broker: mqtt://127.0.0.1:{broker_port}\n  client_id: qx40-mqtt-stall\n" +
        (f"  keepalive: {keepalive}s\n" if keepalive else ""))


class States:
    """The state messages a subscriber has written down (Unix time and topic a line), read as
    they come."""

    def __init__(self, path):
        self.path = path
        self.offset = 0
        self.times, self.modules = [], []  # in the order of arrival

    def update(self):
        with open(self.path, "rb") as log:
            log.seek(self.offset)
            text = log.read()
        complete = text.rfind(b"\n") + 1
        self.offset += complete
        for line in text[:complete].decode("utf-8", "replace").splitlines():
            words = line.split()
            if len(words) == 2 and words[1].endswith("/state"):
                self.times.append(float(words[0]))
                self.modules.append(words[1].split("/")[1])

    def last_first_state(self, since, modules):
        """When the last of `modules` modules was first heard after `since`; None while some
        have not been."""
        heard = set()
        for index in range(bisect.bisect_left(self.times, since), len(self.times)):
            heard.add(self.modules[index])
            if len(heard) == modules:
                return self.times[index]
        return None

    def modules_heard(self, start, end):
        return set(self.modules[bisect.bisect_left(self.times, start):
                                bisect.bisect_left(self.times, end)])


def unread_bytes(bridge_pid, broker_port):
    """Bytes the bridge has sent to the broker that the broker has not read: the send queue of
    the bridge's socket to it and the receive queue of the broker's end (ss); None while the
    bridge has no connection to it."""
    inodes = set()
    for fd in os.listdir(f"/proc/{bridge_pid}/fd"):
        try:
            target = os.readlink(f"/proc/{bridge_pid}/fd/{fd}")
        except OSError:
            continue
        if target.startswith("socket:["):
            inodes.add(target[8:-1])
    listed = subprocess.run(["ss", "-tnHe", "state", "established",
                             f"( sport = :{broker_port} or dport = :{broker_port} )"],
                            capture_output=True, text=True, check=True, timeout=30).stdout
    sockets = []  # local port, peer port, receive queue, send queue, inode
    for line in listed.splitlines():
        fields = line.split()
        inode = next(field[4:] for field in fields if field.startswith("ino:"))
        local, peer = (int(address.rsplit(":", 1)[1]) for address in fields[2:4])
        sockets.append((local, peer, int(fields[0]), int(fields[1]), inode))
    bridge_ends = [(local, sent) for local, peer, _, sent, inode in sockets
                   if peer == broker_port and inode in inodes]
    if len(bridge_ends) != 1:
        return None  # between sessions
    local, sent = bridge_ends[0]
    return sent + sum(received for own, peer, received, _, _ in sockets
                      if own == broker_port and peer == local)


def rss_mib(pid):
    return round(memory_kib(pid, "VmRSS") / 1024, 1)


def new_lines(children, name, seen):
    return children.log(name)[seen:].strip().splitlines()


def run_bridge(label, program, sim_ports, keepalive, args, scratch):
    """One bridge through a stall of its own broker; `keepalive` 0 for the bridge's own."""
    children = Children(os.path.join(scratch, label))
    os.makedirs(children.scratch)
    write_private(os.path.join(children.scratch, "module.pw"), "pelto\n")
    broker = None
    try:
        broker_port = free_port()
        with open(os.path.join(children.scratch, "mosquitto.conf"), "w") as out:
            out.write(f"user root\npersistence false\nlog_dest stderr\n"
                      f"listener {broker_port} 127.0.0.1\nallow_anonymous true\n")
        broker = children.start("broker", ["mosquitto", "-c", "mosquitto.conf"])
        wait_for("mosquitto", lambda: " running" in children.log("broker") or broker.poll(),
                 time.monotonic() + 30, 0.1)
        children.start("states", ["mosquitto_sub", "-p", str(broker_port), "-t", "qx40/+/state",
                                  "-F", "%U %t"])
        states = States(os.path.join(children.scratch, "states.log"))
        config = os.path.join(children.scratch, "bridge.yml")
        write_config(config, broker_port, sim_ports, keepalive)
        bridge = children.start("bridge", [program, f"--config.file={config}"])
        wait_for("the bridge's broker", lambda: "connected to the broker" in children.log("bridge"),
                 time.monotonic() + 60, 0.1)

        def every_module_heard():
            states.update()
            return states.last_first_state(0, args.modules)

        wait_for("every module's state", every_module_heard, time.monotonic() + 120, 0.5)
        before, settling = [], time.time()
        for second in range(1, SETTLE + 1):
            time.sleep(max(0.0, settling + second - time.time()))
            before.append(rss_mib(bridge.pid))
        logged = len(children.log("bridge"))

        print(f"{label}: broker stopped for {args.seconds} s", file=sys.stderr)
        broker.send_signal(signal.SIGSTOP)
        stalled_at = time.time()
        during, unread, lost_after = [], [], None
        for second in range(1, args.seconds + 1):
            time.sleep(max(0.0, stalled_at + second - time.time()))
            during.append(rss_mib(bridge.pid))
            unread.append(unread_bytes(bridge.pid, broker_port) or 0)
            if lost_after is None and "lost the broker" in children.log("bridge")[logged:]:
                lost_after = round(time.time() - stalled_at)
        check(bridge.poll() is None, f"the bridge ended during the stall: {bridge.returncode}")
        resumed_at = time.time()
        broker.send_signal(signal.SIGCONT)
        stall_log = new_lines(children, "bridge", logged)
        logged = len(children.log("bridge"))

        # What the broker reads first was published during the stall; once it has read all of
        # it, what comes is new.
        def backlog_read():
            left = unread_bytes(bridge.pid, broker_port)
            return left is not None and left < DRAINED

        wait_for("the broker to read the backlog", backlog_read,
                 time.monotonic() + RECOVERY_WAIT, 0.05)
        drained_at = time.time()

        def every_module_again():
            states.update()
            return states.last_first_state(drained_at, args.modules)

        recovered_at = wait_for("every module's state again", every_module_again,
                                time.monotonic() + RECOVERY_WAIT, 0.1)
        check(bridge.poll() is None, f"the bridge ended after the stall: {bridge.returncode}")
        states_after = len(states.times) - bisect.bisect_left(states.times, resumed_at)
        seconds_after = range(int(recovered_at - resumed_at) + 3)
        time.sleep(max(0.0, resumed_at + len(seconds_after) + 0.5 - time.time()))
        states.update()
        heard_after = [len(states.modules_heard(resumed_at + second, resumed_at + second + 1))
                       for second in seconds_after]
        counted_after = [bisect.bisect_left(states.times, resumed_at + second + 1) -
                         bisect.bisect_left(states.times, resumed_at + second)
                         for second in seconds_after]
        return {
            "bridge": label,
            "keepalive_s": keepalive or "default",
            "session_lost_after_s": lost_after,
            "rss_before_stall_mib": before[-1],
            "rss_peak_before_stall_mib": max(before),
            "rss_peak_stalled_mib": max(during),
            "rss_end_of_stall_mib": during[-1],
            "rss_stalled_samples_mib": during,
            "rss_after_recovery_mib": rss_mib(bridge.pid),
            "rss_high_water_mib": round(memory_kib(bridge.pid, "VmHWM") / 1024, 1),
            "unread_by_broker_peak_kib": round(max(unread) / 1024, 1),
            "logged_during_stall": stall_log,
            "logged_after_stall": new_lines(children, "bridge", logged),
            "backlog_read_after_s": round(drained_at - resumed_at, 2),
            "every_module_again_after_s": round(recovered_at - resumed_at, 2),
            "states_since_resumed": states_after,
            "modules_heard_each_second_after": heard_after,
            "states_each_second_after": counted_after,
        }
    finally:
        if broker is not None and broker.poll() is None:
            broker.send_signal(signal.SIGCONT)  # a stopped broker would not end on SIGTERM
        unclean = children.stop_all()
        if any(name == "bridge" for name, _ in unclean):
            raise Failure(f"{label}: the bridge did not stop cleanly: {unclean}")


def run(args, scratch):
    children = Children(scratch)
    try:
        sim = children.start("site", [args.sim, "--port", "0", "--modules", str(args.modules),
                                      "--exit-after", "3600"])
        ports = children.ready_ports("site", sim, SIM_READY, args.modules, time.monotonic() + 60)
        figures = {"modules": args.modules, "stall_seconds": args.seconds, "runs": []}
        for keepalive in args.keepalive or [0, 2 * args.seconds]:
            for label, program in (("this tree", args.bridge), ("before", args.before)):
                if program:
                    name = f"{label.replace(' ', '-')}-{keepalive or 'default'}"
                    figures["runs"].append(run_bridge(name, program, ports, keepalive, args,
                                                      scratch))
    finally:
        children.stop_all()
    write_results(args.results, "mqtt-stalled-broker.json", figures)
    ours = [run for run in figures["runs"] if run["bridge"].startswith("this")]
    worst = max(ours, key=lambda run: run["rss_peak_stalled_mib"])
    detail = "; ".join(
        f"{run['rss_before_stall_mib']} before, {run['rss_peak_stalled_mib']} peak, keepalive "
        f"{run['keepalive_s']}" for run in ours)
    before = [run["rss_peak_stalled_mib"] for run in figures["runs"]
              if run["bridge"].startswith("before")]
    if before:
        detail += f"; the tree before the bounded queues: {', '.join(map(str, before))} peak"
    record("mqtt-stalled-broker", [("mqtt-stalled-memory", worst["rss_peak_stalled_mib"],
                                    detail)])
    return figures


def report(figures):
    print(f"qx40-mqtt, {figures['modules']} modules at 1 s, broker stopped for "
          f"{figures['stall_seconds']} s:")
    runs = figures["runs"]
    for key, what in (("bridge", "bridge"),
                      ("keepalive_s", "keepalive s"),
                      ("session_lost_after_s", "session lost after s"),
                      ("rss_before_stall_mib", "RSS before the stall MiB"),
                      ("rss_peak_stalled_mib", "RSS peak, stalled MiB"),
                      ("rss_end_of_stall_mib", "RSS at the stall's end MiB"),
                      ("rss_after_recovery_mib", "RSS after recovery MiB"),
                      ("rss_high_water_mib", "VmHWM MiB"),
                      ("unread_by_broker_peak_kib", "unread by broker KiB, peak"),
                      ("backlog_read_after_s", "backlog read after s"),
                      ("every_module_again_after_s", "every module again after s")):
        print(f"  {what:<28}" + " | ".join(f"{str(run[key]):>16}" for run in runs))
    for run in runs:
        print(f"  {run['bridge']} logged during the stall: {run['logged_during_stall']}; after "
              f"it: {run['logged_after_stall']}")


def main():
    parser = argparse.ArgumentParser(description=__doc__.split("\n\n")[0])
    parser.add_argument("sim")
    parser.add_argument("bridge")
    parser.add_argument("results")
    parser.add_argument("--before", help="an older tree's qx40-mqtt, measured after this one")
    parser.add_argument("--seconds", type=int, default=60, help="the stall's length")
    parser.add_argument("--modules", type=int, default=1000)
    parser.add_argument("--keepalive", type=int, action="append",
                        help="the bridge's keepalive in seconds, 0 for its own; repeated for "
                        "a run with each (default: its own, and twice the stall, so that the "
                        "session outlasts it)")
    args = parser.parse_args()
    for name in ("sim", "bridge", "results", "before"):
        if getattr(args, name):
            setattr(args, name, os.path.abspath(getattr(args, name)))
    with tempfile.TemporaryDirectory(prefix="qx40-mqtt-stalled-") as scratch:
        try:
            figures = run(args, scratch)
        except Failure as failure:
            sys.exit(f"mqtt_stalled_broker.py: {failure}")
    report(figures)


if __name__ == "__main__":
    main()
