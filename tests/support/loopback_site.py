"""What a site of simulated modules on loopback needs, for the exporter's end-to-end test and the
site benchmarks alike: children that are each ended by their own id, waits that give up, free
ports, files only their owner reads, Prometheus's configuration for scraping the exporter, the
bare exchange the site programs are set against, and the benchmarks' command line."""
import json
import os
import re
import shutil
import socket
import subprocess
import sys
import tempfile
import time

SIM_READY = r"^qx40-sim listening on 127\.0\.0\.1:(\d+)$"
EXPORTER_READY = r"^qx40-exporter: listening on 127\.0\.0\.1:(\d+) "


class Failure(Exception):
    pass


def check(condition, message):
    if not condition:
        raise Failure(message)


def wait_for(what, probe, until, interval):
    """probe() until it returns something true, or Failure once the monotonic clock is past
    `until`."""
    while True:
        result = probe()
        if result:
            return result
        if time.monotonic() > until:
            raise Failure(f"gave up waiting for {what}")
        time.sleep(interval)


CLOCK_TICKS = os.sysconf("SC_CLK_TCK")


def cpu_seconds(pid):
    """User and system CPU seconds of the process (utime, stime)."""
    with open(f"/proc/{pid}/stat") as stat:
        fields = stat.read().rsplit(")", 1)[1].split()
    return int(fields[11]) / CLOCK_TICKS, int(fields[12]) / CLOCK_TICKS


def memory_kib(pid, key):
    """A figure of /proc/PID/status in KiB (or a count, for Threads); 0 when it is not there."""
    with open(f"/proc/{pid}/status") as status:
        for line in status:
            if line.startswith(key + ":"):
                return int(line.split()[1])
    return 0


def watch_process(pid, seconds):
    """Watches the process for `seconds`: the window's start and end (time.time()), the user and
    system CPU seconds it spent in it, and its highest VmRSS sampled once a second, in KiB."""
    start, cpu0 = time.time(), cpu_seconds(pid)
    peak_rss = 0
    while time.time() - start < seconds:
        time.sleep(1)
        peak_rss = max(peak_rss, memory_kib(pid, "VmRSS"))
    end, cpu1 = time.time(), cpu_seconds(pid)
    return start, end, cpu1[0] - cpu0[0], cpu1[1] - cpu0[1], peak_rss


def free_port():
    # Prometheus says nothing of a port it picked itself, so it is given one that was free.
    with socket.socket() as probe:
        probe.bind(("127.0.0.1", 0))
        return probe.getsockname()[1]


def write_results(results, name, figures):
    """A benchmark's figures as RESULTS/NAME, the folder made if it is not there yet, so that a
    long run is never lost at its last step."""
    os.makedirs(results, exist_ok=True)
    with open(os.path.join(results, name), "w") as out:
        json.dump(figures, out, indent=2)


def write_private(path, text):
    # Readable by the owner only, as the exporter wants password and configuration files.
    with open(os.open(path, os.O_WRONLY | os.O_CREAT | os.O_TRUNC, 0o600), "w") as out:
        out.write(text)


class Children:
    """Programs started in the scratch folder, each with its output in NAME.log there."""

    def __init__(self, scratch):
        self.scratch = scratch
        self.children = []

    def start(self, name, command, env=None):
        log = open(os.path.join(self.scratch, name + ".log"), "wb")
        child = subprocess.Popen(command, stdout=log, stderr=subprocess.STDOUT, env=env,
                                 cwd=self.scratch)
        self.children.append((name, child, log))
        return child

    def log(self, name):
        with open(os.path.join(self.scratch, name + ".log"), "rb") as log:
            return log.read().decode("utf-8", "replace")

    def ready_ports(self, name, child, pattern, count, until):
        """The ports of the first `count` ready lines that `pattern` finds in the child's log."""

        def found():
            check(child.poll() is None, f"{name} ended: {self.log(name)}")
            matches = re.findall(pattern, self.log(name), re.MULTILINE)
            return matches[:count] if len(matches) >= count else None

        return [int(port) for port in wait_for(f"{name} to listen", found, until, 0.1)]

    @staticmethod
    def stop(child):
        """Ends the child by its id, if it still runs, and gives its exit status."""
        if child.poll() is None:
            child.terminate()
            try:
                child.wait(15)
            except subprocess.TimeoutExpired:
                child.kill()
                child.wait()
        return child.returncode

    def stop_all(self):
        """Ends every child still running; gives those that did not stop cleanly, with their
        exit status."""
        unclean = []
        for name, child, log in reversed(self.children):
            self.stop(child)
            log.close()
            if child.returncode != 0:
                unclean.append((name, child.returncode))
        self.children = []
        return unclean


def percentile(values, fraction):
    ordered = sorted(values)
    return ordered[min(len(ordered) - 1, int(fraction * len(ordered)))] if ordered else float("nan")


def bare_run(bare_probe, ports_file, exchanges, *pacing):
    """The bare exchange (qx40_bench_exporter_bare_probe) against the modules of the ports file:
    back to back, or paced as `pacing` says (THREADS PAUSE_MS, or PER_SECOND). Its CPU seconds
    in all and per exchange, in microseconds."""
    bare = subprocess.run([bare_probe, ports_file, str(exchanges), *map(str, pacing)],
                          capture_output=True, text=True, timeout=600)
    words = bare.stdout.split()
    check(bare.returncode == 0 and "exchanges" in words,
          f"the bare exchange failed: {bare.stdout} {bare.stderr}")
    found = dict(zip(words[::2], map(float, words[1::2])))
    per_exchange = lambda key: round(found[key] / found["exchanges"] * 1e6, 1)
    return {"exchanges": int(found["exchanges"]), "failed": int(found["failed"]),
            "cpu_seconds": found["cpu_seconds"], "user_seconds": found["user_seconds"],
            "system_seconds": found["system_seconds"],
            "cpu_us_per_exchange": per_exchange("cpu_seconds"),
            "user_us_per_exchange": per_exchange("user_seconds"),
            "system_us_per_exchange": per_exchange("system_seconds")}


def site_main(script, programs, defaults, run, report):
    """A site benchmark's command line: the paths of `programs` programs and the results folder,
    then whole numbers, each defaulting to `defaults`. Calls run(*paths, *numbers, scratch) in a
    scratch folder removed afterwards, then report(figures); on Failure, exits saying why."""
    paths = [os.path.abspath(path) for path in sys.argv[1:programs + 2]]
    given = sys.argv[programs + 2:]
    if len(paths) != programs + 1 or len(given) > len(defaults):
        sys.exit(f"usage: see the head of {script}")
    numbers = [int(arg) for arg in given + [str(value) for value in defaults[len(given):]]]
    with tempfile.TemporaryDirectory(prefix=f"qx40-{script.split('.')[0]}-") as scratch:
        try:
            figures = run(*paths, *numbers, scratch)
        except Failure as failure:
            sys.exit(f"{script}: {failure}")
    report(figures)


def probe_job(job, targets_file, address, extra=""):
    """A scrape job of /probe: each target of the file as the probe's target and the series'
    instance, scraped at `address`; `extra` is YAML added to the job, indented for its keys."""
    return f"""  - job_name: {job}
    metrics_path: /probe
{extra}    file_sd_configs:
      - files: ['{targets_file}']
        refresh_interval: 1s
    relabel_configs:
      - source_labels: [__address__]
        target_label: __param_target
      - source_labels: [__param_target]
        target_label: instance
      - target_label: __address__
        replacement: {address}
"""


def make_certificates(scratch):
    """With openssl in `scratch`: a CA (ca.pem) and a certificate for 127.0.0.1 that it signed
    (server.pem, server.key)."""
    def openssl(*arguments):
        subprocess.run(["openssl", *arguments], cwd=scratch, check=True, capture_output=True,
                       timeout=60)
    openssl("req", "-x509", "-newkey", "rsa:2048", "-nodes", "-days", "2", "-subj", "/CN=test CA",
            "-keyout", "ca.key", "-out", "ca.pem")
    openssl("req", "-newkey", "rsa:2048", "-nodes", "-subj", "/CN=127.0.0.1",
            "-keyout", "server.key", "-out", "server.csr")
    with open(os.path.join(scratch, "server.ext"), "w") as out:
        out.write("subjectAltName=IP:127.0.0.1\n")
    openssl("x509", "-req", "-in", "server.csr", "-CA", "ca.pem", "-CAkey", "ca.key",
            "-CAcreateserial", "-days", "2", "-extfile", "server.ext", "-out", "server.pem")


def bcrypt_hash(user, password, cost=5):
    """The hash htpasswd -B writes for `password`."""
    answer = subprocess.run(["htpasswd", "-nbB", "-C", str(cost), user, password],
                            capture_output=True, check=True, timeout=60)
    return answer.stdout.decode().strip().split(":", 1)[1]


def run_in_scratch(prefix, run, logs):
    """run(scratch) in a new scratch folder, removed afterwards; on Failure, says why with the
    end of each log in `logs`. The exit status: 0, or 1 on Failure."""
    scratch = tempfile.mkdtemp(prefix=prefix)
    try:
        run(scratch)
    except Failure as failure:
        print(f"FAILED: {failure}", file=sys.stderr)
        for name in logs:
            path = os.path.join(scratch, name + ".log")
            if os.path.exists(path):
                with open(path, "rb") as log:
                    print(f"--- {name}:\n{log.read()[-3000:].decode('utf-8', 'replace')}",
                          file=sys.stderr)
        return 1
    finally:
        shutil.rmtree(scratch, ignore_errors=True)
    return 0


def prometheus_config(exporter_port, targets_file, client=""):
    """Scrapes once a second: the modules of the targets file through the exporter, with the
    README's relabelling (job qx40), and the exporter's own metrics (job qx40-exporter). `client`
    is YAML added to both jobs (scheme, basic_auth, tls_config), indented for a job's keys."""
    return f"""global:
  scrape_interval: 1s
  scrape_timeout: 1s
scrape_configs:
{probe_job("qx40", targets_file, f"127.0.0.1:{exporter_port}", client)}  - job_name: qx40-exporter
{client}    static_configs:
      - targets: ['127.0.0.1:{exporter_port}']
"""


def start_prometheus(children, prometheus, exporter_port, targets_file, client=""):
    """Prometheus on a free loopback port, its storage in the scratch folder; gives the child
    and the port of its API."""
    with open(os.path.join(children.scratch, "prometheus.yml"), "w") as out:
        out.write(prometheus_config(exporter_port, targets_file, client))
    api_port = free_port()
    child = children.start("prometheus", [
        prometheus, "--config.file=prometheus.yml", "--storage.tsdb.path=data",
        f"--web.listen-address=127.0.0.1:{api_port}", "--log.level=warn"])
    return child, api_port
