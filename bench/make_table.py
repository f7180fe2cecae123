"""Prints the benchmark table (Markdown) from the results that run-benchmarks.sh leaves, and writes
the goals' figures to bench/results/run-benchmarks.jsonl for bench/write_performance.py."""

import glob
import json
import os
import re
import statistics
import sys

from results_file import record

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


def large_body(results, client, mebibytes, shape):
    """Median client time (ms) and highest peak over the size before the call (bytes)."""
    times, peaks = [], []
    for path in glob.glob(os.path.join(results, f"large-{client}-{mebibytes}-{shape}-*.txt")):
        with open(path, encoding="utf-8") as out:
            fields = dict(re.findall(r"(\w+)=([0-9.]+)", out.read()))
        times.append(float(fields["ms"]))
        peaks.append((int(fields["peak_kib"]) - int(fields["rss_before_kib"])) * 1024)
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

    figures = []  # (goal, value, detail) for the results file
    print("| item | ours | baseline | ratio | goal | met |")
    print("|---|---|---|---|---|---|")

    reused, ours, curl, floor = (exchange[name][0] for name in (
        "ExchangeOursReused", "ExchangeOurs", "ExchangeCurl", "ExchangeFloor"))
    row("1. document exchange, reused exchange object, median", ms(reused),
        f"bare socket {ms(floor)}", f"{reused / floor:.2f}", "<= 1.15", reused <= 1.15 * floor)
    figures.append(("exchange-reused", round(reused / floor, 2),
                    f"{reused * 1e3:.0f} against {floor * 1e3:.0f} µs"))
    row("1. document exchange, free function, median", ms(ours), f"bare socket {ms(floor)}",
        f"{ours / floor:.2f}", "-")
    row("1. document exchange, libcurl, median", ms(curl), f"bare socket {ms(floor)}",
        f"{curl / floor:.2f}", "-")

    for mebibytes, shape, label, time_goal, peak_goal in (
            (64, "crlf", "CR LF lines", 1.25, 1.3), (256, "crlf", "CR LF lines", 1.25, 1.3),
            (64, "lf", "LF lines", 1.5, 1.3), (256, "lf", "LF lines", 1.5, 1.3),
            (64, "empty", "empty lines", None, None)):
        body = mebibytes * MIB
        floor_ms, _ = large_body(results, "floor", mebibytes, shape)
        curl_ms, _ = large_body(results, "curl", mebibytes, shape)
        lines_ms, lines_peak = large_body(results, "ours-lines", mebibytes, shape)
        item = f"2. {mebibytes} MiB until close, {label}"
        row(f"{item}: whole call", ms(lines_ms),
            f"floor {ms(floor_ms)} (libcurl {ms(curl_ms)}, {curl_ms / floor_ms:.2f})",
            f"{lines_ms / floor_ms:.2f}", "-" if time_goal is None else f"<= {time_goal:.2f}",
            None if time_goal is None else lines_ms <= time_goal * floor_ms)
        row(f"{item}: peak over the size before the call", f"{lines_peak / MIB:.0f} MiB",
            f"body {mebibytes} MiB", f"{lines_peak / body:.2f}",
            "-" if peak_goal is None else f"<= {peak_goal:.2f}",
            None if peak_goal is None else lines_peak <= peak_goal * body)
        if time_goal is not None:
            figures.append((f"large-{mebibytes}-{shape}", round(lines_ms / floor_ms, 2),
                            f"{lines_ms:.1f} against {floor_ms:.1f} ms"))
            figures.append((f"peak-{mebibytes}-{shape}", round(lines_peak / body, 2), ""))

    document = text["ExtractDocument"][0]
    row("3. extractReadings, status document", ms(document), "-", "-", "-")
    large, passes = text["ExtractElementsAtEnd"][0], text["MemmemPassesElementsAtEnd"][0]
    row("3. extractReadings, 64 MiB, elements at the end", ms(large),
        f"32 memmem passes {ms(passes)}", f"{large / passes:.2f}", "<= 1.10", large <= 1.1 * passes)
    figures.append(("extract-large", round(large / passes, 2),
                    f"{large:.1f} against {passes:.1f} ms"))

    for name, label, goal in (("ReplyLinesLargeCrLf", "CR LF", 8.0), ("ReplyLinesLargeLf", "LF", 4.0)):
        rate = text[name][1] / GIB
        row(f"4. reply lines of a 64 MiB body, {label} lines", f"{rate:.2f} GiB/s", f"{goal:.0f} GiB/s",
            f"{rate / goal:.2f}", ">= 1.00", rate >= goal)
        figures.append(("lines-crlf" if label == "CR LF" else "lines-lf", round(rate, 2), ""))
    small, large = text["ReplyTextDocument"][0], text["ReplyTextLarge"][0]
    row("4. replyText of the 64 MiB body's lines", f"{large * 1e6:.1f} ns",
        f"of the document's {small * 1e6:.1f} ns", f"{large / small:.2f}", "constant", None)
    figures.append(("reply-text", round(large / small, 2),
                    f"{large * 1e6:.1f} against {small * 1e6:.1f} ns"))

    if startup:
        monitor = startup["startUp/Monitor"][0]
        bare = startup["startUp/BareWidget"][0]
        label = startup["startUp/BareWidgetWithLabel"][0]
        row("5. start-up to the window shown", ms(monitor), f"QWidget with one QLabel {ms(label)}",
            f"{monitor / label:.2f}", "<= 1.25", monitor <= 1.25 * label)
        figures.append(("startup", round(monitor / label, 2),
                        f"{monitor:.1f} against {label:.1f} ms"))
        row("5. start-up (for reference)", ms(monitor), f"bare QWidget {ms(bare)}",
            f"{monitor / bare:.2f}", "-")

    stage_table(results)
    record("run-benchmarks", figures)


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
