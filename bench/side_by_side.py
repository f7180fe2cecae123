"""Runs the exchange, reply-line and large-body benchmarks of two bench builds in turns, in one run,
and prints a Markdown table of medians: before (an older build) and after (this one).

    python3 bench/side_by_side.py <before: build/bench/bench of the older tree> <after> [rounds]

Each round runs both builds, in alternating order, so load from elsewhere falls on both alike.
The floor and libcurl are the same code in both builds and run from the newer one. The after
build's figures for the goals go to bench/results/side-by-side.jsonl, for
bench/write_performance.py.
"""

import json
import re
import statistics
import subprocess
import sys

from results_file import record

MIB = 1024 * 1024
GIB = 1024 * MIB
LARGE = ((64, "crlf"), (256, "crlf"), (64, "lf"), (256, "lf"), (64, "empty"))


def large_body(programs, client, mebibytes, shape):
    out = subprocess.run([f"{programs}/qx40_bench_large_body", client, str(mebibytes), shape],
                         check=True, capture_output=True, text=True).stdout
    fields = dict(re.findall(r"(\w+)=([0-9.]+)", out))
    return float(fields["ms"]), (int(fields["peak_kib"]) - int(fields["rss_before_kib"])) * 1024


def google_benchmark(programs, program, pattern):
    """Median real time (ms) and bytes per second of each benchmark, three repetitions."""
    out = subprocess.run([f"{programs}/{program}", f"--benchmark_filter={pattern}",
                          "--benchmark_repetitions=3", "--benchmark_enable_random_interleaving=true",
                          "--benchmark_report_aggregates_only=true", "--benchmark_format=json"],
                         check=True, capture_output=True, text=True).stdout
    scale = {"ns": 1e-6, "us": 1e-3, "ms": 1.0, "s": 1e3}
    found = {}
    for entry in json.loads(out)["benchmarks"]:
        if entry.get("aggregate_name") == "median":
            found[entry["run_name"]] = (entry["real_time"] * scale[entry["time_unit"]],
                                        entry.get("bytes_per_second"))
    return found


def main():
    before, after = sys.argv[1], sys.argv[2]
    rounds = int(sys.argv[3]) if len(sys.argv) > 3 else 7
    samples = {}

    def add(key, value):
        samples.setdefault(key, []).append(value)

    for round_number in range(rounds):
        builds = (("before", before), ("after", after))
        if round_number % 2:
            builds = builds[::-1]
        for mebibytes, shape in LARGE:
            for client in ("floor", "curl"):
                add((client, mebibytes, shape), large_body(after, client, mebibytes, shape))
            for name, programs in builds:
                add((name, mebibytes, shape), large_body(programs, "ours-lines", mebibytes, shape))
        for name, programs in builds:
            for bench, (ms, rate) in google_benchmark(programs, "qx40_bench_text",
                                                      "ReplyLines").items():
                add((name, bench.removesuffix("/manual_time")), rate / GIB)
            for bench, (ms, _) in google_benchmark(programs, "qx40_bench_exchange",
                                                   "Exchange").items():
                add((name, bench), ms)
        print(f"round {round_number + 1} of {rounds} done", file=sys.stderr)

    def median(key, index=None):
        values = samples[key] if index is None else [value[index] for value in samples[key]]
        return statistics.median(values)

    print(f"Medians of {rounds} rounds.")
    print()
    print("| figure | before | after | goal |")
    print("|---|---|---|---|")
    goals = {"crlf": (1.25, "CR LF lines"), "lf": (1.5, "LF lines"), "empty": (None, "empty lines")}
    for mebibytes, shape in LARGE:
        goal, label = goals[shape]
        floor = median(("floor", mebibytes, shape), 0)
        curl = median(("curl", mebibytes, shape), 0)
        item = f"{mebibytes} MiB until close, {label}"
        ratios = [median((name, mebibytes, shape), 0) / floor for name in ("before", "after")]
        times = [median((name, mebibytes, shape), 0) for name in ("before", "after")]
        print(f"| {item}: whole call / floor ({floor:.1f} ms) | {ratios[0]:.2f} ({times[0]:.1f} ms) "
              f"| {ratios[1]:.2f} ({times[1]:.1f} ms) | {'-' if goal is None else f'<= {goal}'} |")
        print(f"| {item}: libcurl / floor | {curl / floor:.2f} | (same) | - |")
        peaks = [max(value[1] for value in samples[(name, mebibytes, shape)]) / (mebibytes * MIB)
                 for name in ("before", "after")]
        print(f"| {item}: peak / body | {peaks[0]:.2f} | {peaks[1]:.2f} | "
              f"{'-' if goal is None else '<= 1.3'} |")
    for bench, label, goal in (("ReplyLinesLargeCrLf", "in memory, CR LF", ">= 8 GiB/s"),
                               ("ReplyLinesLargeLf", "in memory, LF", ">= 4 GiB/s"),
                               ("ReplyLinesInPiecesCrLf", "in memory in pieces, CR LF", "-"),
                               ("ReplyLinesInPiecesLf", "in memory in pieces, LF", "-")):
        cells = [f"{median((name, bench)):.2f} GiB/s" if (name, bench) in samples else "-"
                 for name in ("before", "after")]
        print(f"| lines of a 64 MiB body {label} | {cells[0]} | {cells[1]} | {goal} |")
    for name in ("before", "after"):
        samples.setdefault((name, "ExchangeOursReused"), [float("nan")])
    floor = [median((name, "ExchangeFloor")) for name in ("before", "after")]
    for bench, label, goal in (("ExchangeOursReused", "reused exchange object", "<= 1.15"),
                               ("ExchangeOurs", "free function", "-"),
                               ("ExchangeCurl", "libcurl", "-")):
        values = [median((name, bench)) for name in ("before", "after")]
        cells = ["-" if values[i] != values[i] else
                 f"{values[i] / floor[i]:.2f} ({values[i] * 1000:.0f} us)" for i in (0, 1)]
        print(f"| document exchange, {label} / bare socket | {cells[0]} | {cells[1]} | {goal} |")
    print(f"| document exchange, bare socket | {floor[0] * 1000:.0f} us | {floor[1] * 1000:.0f} us "
          f"| - |")
    record("side-by-side", after_figures(samples, median))


def after_figures(samples, median):
    """The after build's figures of the goals, as (goal, value, detail)."""
    figures = []
    reused, floor = median(("after", "ExchangeOursReused")), median(("after", "ExchangeFloor"))
    if reused == reused:
        figures.append(("exchange-reused", round(reused / floor, 2),
                        f"{reused * 1000:.0f} against {floor * 1000:.0f} µs"))
    for mebibytes, shape in LARGE:
        if shape == "empty":
            continue
        ours, floor = (median((name, mebibytes, shape), 0) for name in ("after", "floor"))
        figures.append((f"large-{mebibytes}-{shape}", round(ours / floor, 2),
                        f"{ours:.1f} against {floor:.1f} ms"))
        peak = max(value[1] for value in samples[("after", mebibytes, shape)])
        figures.append((f"peak-{mebibytes}-{shape}", round(peak / (mebibytes * MIB), 2), ""))
    for bench, goal in (("ReplyLinesLargeCrLf", "lines-crlf"), ("ReplyLinesLargeLf", "lines-lf")):
        if ("after", bench) in samples:
            figures.append((goal, round(median(("after", bench)), 2), ""))
    return figures


if __name__ == "__main__":
    main()
