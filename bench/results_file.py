"""The results file of one benchmark: bench/results/SOURCE.jsonl, one JSON object a line, a goal's
latest figure each, for bench/write_performance.py.

    {"goal": "exchange-reused", "value": 1.09, "detail": "102 against 93 µs",
     "run": "2027-01-01 05:51", "tree": "6384484"}

goal is a Goal's name (bench/goals.py); value is in its unit; detail, the figures behind it;
run, when the benchmark ran (UTC); tree, the commit measured. Each run of a benchmark replaces its
file, so the folder holds the newest run of each; git keeps the older ones.
"""
import datetime
import json
import os
import subprocess

from goals import GOALS

SOURCE_DIR = os.path.join(os.path.dirname(os.path.abspath(__file__)), "..")
RESULTS_DIR = os.path.join(SOURCE_DIR, "bench", "results")


def tree():
    """The commit of the source folder, with "+" when it has changes not committed; empty
    outside a git checkout, so that a long run still gets its file."""
    def git(*arguments):
        return subprocess.run(["git", "-C", SOURCE_DIR, *arguments], capture_output=True,
                              text=True, timeout=30).stdout.strip()
    try:
        commit = git("rev-parse", "--short", "HEAD")
        return commit + ("+" if commit and git("status", "--porcelain",
                                               "--untracked-files=no") else "")
    except (OSError, subprocess.TimeoutExpired):
        return ""


def record(source, figures):
    """Writes RESULTS_DIR/SOURCE.jsonl from (goal, value, detail) triples."""
    known = {goal.name for goal in GOALS}
    unknown = [name for name, _, _ in figures if name not in known]
    if unknown:
        raise ValueError(f"no such goal in bench/goals.py: {', '.join(unknown)}")
    run = datetime.datetime.now(datetime.timezone.utc).strftime("%Y-%m-%d %H:%M")
    commit = tree()
    os.makedirs(RESULTS_DIR, exist_ok=True)
    with open(os.path.join(RESULTS_DIR, source + ".jsonl"), "w", encoding="utf-8") as out:
        for name, value, detail in figures:
            out.write(json.dumps({"goal": name, "value": value, "detail": detail, "run": run,
                                  "tree": commit}, ensure_ascii=False) + "\n")


def latest():
    """Per goal name, the record of the newest run among all results files."""
    found = {}
    if not os.path.isdir(RESULTS_DIR):
        return found
    for file_name in sorted(os.listdir(RESULTS_DIR)):
        if not file_name.endswith(".jsonl"):
            continue
        with open(os.path.join(RESULTS_DIR, file_name), encoding="utf-8") as lines:
            for line in lines:
                if line.strip():
                    entry = json.loads(line)
                    if entry["goal"] not in found or entry["run"] > found[entry["goal"]]["run"]:
                        found[entry["goal"]] = entry
    return found
