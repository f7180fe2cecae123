"""Prints the benchmark table (Markdown) from the results that run-benchmarks.sh leaves."""

import glob
import json
import os
import re
import statistics
import sys

MIB = 1024 * 1024
GIB = 1024 * MIB


def medians(path):
    """Median real time (ms) and bytes per second of every benchmark in a JSON report."""
    if not os.path.exists(path):
        return {}
    with open(path, encoding="utf-8") as report:
        entries = json.load(report)["benchmarks"]
    scale = {"ns": 1e-6, "us": 1e-3, "ms": 1.0, "s": 1e3}
    found = {}
    for entry in entries:
        if entry.get("aggregate_name") != "median":
            continue
        name = entry["run_name"].split("/iterations")[0]
        found[name] = (entry["real_time"] * scale[entry["time_unit"]], entry.get("bytes_per_second"))
    return found


def large_body(results, client, mebibytes):
    """Median client time (ms) and highest peak resident size (bytes) of the runs."""
    times, peaks = [], []
    for path in glob.glob(os.path.join(results, f"large-{client}-{mebibytes}-*.txt")):
        with open(path, encoding="utf-8") as out:
            times.append(float(re.search(r"ms=([0-9.]+)", out.read()).group(1)))
        with open(path.replace("large-", "time-"), encoding="utf-8") as report:
            kib = re.search(r"Maximum resident set size \(kbytes\): (\d+)", report.read())
            peaks.append(int(kib.group(1)) * 1024)
    return statistics.median(times), max(peaks)


def row(item, ours, baseline, ratio, goal, met=None):
    verdict = "-" if met is None else "yes" if met else "**no**"
    print(f"| {item} | {ours} | {baseline} | {ratio} | {goal} | {verdict} |")


def ms(value):
    return f"{value:.3f} ms" if value < 1 else f"{value:.1f} ms"


def main():
    results = sys.argv[1]
    exchange = medians(os.path.join(results, "exchange.json"))
    text = medians(os.path.join(results, "text.json"))
    startup = medians(os.path.join(results, "startup.json"))

    print("| item | ours | baseline | ratio | goal | met |")
    print("|---|---|---|---|---|---|")

    ours, curl, floor = (exchange[name][0] for name in ("ExchangeOurs", "ExchangeCurl", "ExchangeFloor"))
    row("1. document exchange, median", ms(ours), f"bare socket {ms(floor)}", f"{ours / floor:.2f}",
        "<= 1.15", ours <= 1.15 * floor)
    row("1. document exchange, median", ms(ours), f"libcurl {ms(curl)}", f"{ours / curl:.2f}",
        "<= 0.80", ours <= 0.8 * curl)

    for mebibytes in (64, 256):
        body = mebibytes * MIB
        curl_ms, curl_peak = large_body(results, "curl", mebibytes)
        body_ms, _ = large_body(results, "ours-body", mebibytes)
        lines_ms, lines_peak = large_body(results, "ours-lines", mebibytes)
        row(f"2. {mebibytes} MiB until close: time to the body", ms(body_ms),
            f"libcurl into memory {ms(curl_ms)}", f"{body_ms / curl_ms:.2f}", "<= 1.00",
            body_ms <= curl_ms)
        row(f"2. {mebibytes} MiB until close: whole call with lines", ms(lines_ms),
            f"libcurl into memory {ms(curl_ms)}", f"{lines_ms / curl_ms:.2f}", "<= 1.20",
            lines_ms <= 1.2 * curl_ms)
        row(f"2. {mebibytes} MiB until close: peak resident, whole call", f"{lines_peak / MIB:.0f} MiB",
            f"body {mebibytes} MiB (libcurl peak {curl_peak / MIB:.0f} MiB)",
            f"{lines_peak / body:.2f}", "<= 3.00", lines_peak <= 3 * body)

    document = text["ExtractDocument"][0]
    row("3. extractReadings, status document", ms(document), "-", "-", "-")
    large, passes = text["ExtractElementsAtEnd"][0], text["MemmemPassesElementsAtEnd"][0]
    row("3. extractReadings, 64 MiB, elements at the end", ms(large),
        f"32 memmem passes {ms(passes)}", f"{large / passes:.2f}", "<= 1.50", large <= 1.5 * passes)

    for name, label in (("ReplyLinesLarge", "reply lines"), ("ReplyTextLarge", "reply text")):
        rate = text[name][1] / GIB
        row(f"4. {label} of a 64 MiB body", f"{rate:.2f} GiB/s", "1 GiB/s", f"{rate:.2f}",
            ">= 1.00", rate >= 1.0)

    if startup:
        monitor = startup["startUp/Monitor"][0]
        bare = startup["startUp/BareWidget"][0]
        label = startup["startUp/BareWidgetWithLabel"][0]
        row("5. start-up to the window shown", ms(monitor), f"QWidget with one QLabel {ms(label)}",
            f"{monitor / label:.2f}", "<= 1.25", monitor <= 1.25 * label)
        row("5. start-up (for reference)", ms(monitor), f"bare QWidget {ms(bare)}",
            f"{monitor / bare:.2f}", "-")

    stage_table(results)


def stage_table(results):
    """Median milliseconds of every start-up stage and widget paint, largest first."""
    path = os.path.join(results, "stages.txt")
    if not os.path.exists(path):
        return
    runs = []
    with open(path, encoding="utf-8") as lines:
        for line in lines:
            runs.append({name: float(ms) for name, ms in
                         (field.split("=") for field in line.strip().split("\t"))})
    if not runs:
        return
    print()
    print(f"Start-up stages of the monitor, medians of {len(runs)} runs:")
    print()
    print("| stage | ms |")
    print("|---|---|")
    stages = {name: statistics.median(run.get(name, 0.0) for run in runs) for name in runs[0]}
    for name, median in sorted(stages.items(), key=lambda stage: -stage[1]):
        print(f"| {name} | {median:.2f} |")


if __name__ == "__main__":
    main()
