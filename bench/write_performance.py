#!/usr/bin/env python3
"""Writes the table of goals in docs/performance.md, between its two marker lines, from the goals
(bench/goals.py) and the latest figure of each in the results files (bench/results/*.jsonl).
The rest of the page is left as it is.

    python3 bench/write_performance.py            rewrites the table
    python3 bench/write_performance.py --check    exit status 1 when the table is not current
"""
import os
import sys

sys.dont_write_bytecode = True  # nothing written into the source tree
sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from goals import GOALS  # noqa: E402
from results_file import SOURCE_DIR, latest  # noqa: E402

PAGE = os.path.join(SOURCE_DIR, "docs", "performance.md")
BEGIN = "<!-- goals table: written by bench/write_performance.py from bench/results -->"
END = "<!-- end of the goals table -->"
SIGN = {"at most": "<=", "at least": ">="}


def number(value, unit):
    if unit == " failed":
        return f"{value:,.0f} failed"
    digits = 1 if unit in (" MiB", " ms") else 2
    return f"{value:,.{digits}f}{unit}"


def limit_text(goal):
    if goal.unit in (" MiB", " ms") and goal.limit == int(goal.limit):
        return f"{goal.limit:,.0f}{goal.unit}"
    return number(goal.limit, goal.unit)


def goal_text(goal):
    if goal.kind == "about":
        return f"{limit_text(goal)} ± {goal.tolerance:.0%}"
    if goal.limit == 0:
        return number(0, goal.unit)
    return f"{SIGN[goal.kind]} {limit_text(goal)}"


def verdict(goal, value):
    """Met or missed, and by how much (its share of the goal where the goal is not 0)."""
    if goal.kind == "about":
        off = abs(value - goal.limit)
        met = off <= goal.tolerance * goal.limit
    else:
        off = value - goal.limit if goal.kind == "at most" else goal.limit - value
        met = off <= 0
        off = abs(off)
    share = f" ({off / goal.limit:.0%})" if goal.limit else ""
    amount = number(off, goal.unit).removesuffix(" failed")
    if not met:
        return "**no**", f"by {amount}{share}"
    if amount == number(0, goal.unit).removesuffix(" failed"):
        return "yes", "at the goal"
    return "yes", f"{amount}{share} {'off' if goal.kind == 'about' else 'to spare'}"


def cell(text):
    return text.replace("|", "\\|")


def table():
    found = latest()
    unknown = sorted(set(found) - {goal.name for goal in GOALS})
    if unknown:
        sys.exit(f"write_performance.py: bench/results names goals that bench/goals.py lacks: "
                 f"{', '.join(unknown)}")
    rows = ["| figure | goal | latest | met | by how much | run | command |",
            "|---|---|---|---|---|---|---|"]
    for goal in GOALS:
        entry = found.get(goal.name)
        if entry is None:
            rows.append(f"| {cell(goal.figure)} | {goal_text(goal)} | not measured yet | - | - | "
                        f"- | {cell(goal.command)} |")
            continue
        met, amount = verdict(goal, entry["value"])
        detail = f" ({entry['detail']})" if entry.get("detail") else ""
        run = entry["run"] + (f", {entry['tree']}" if entry.get("tree") else "")
        rows.append(f"| {cell(goal.figure)} | {goal_text(goal)} | "
                    f"{number(entry['value'], goal.unit)}{cell(detail)} | {met} | {amount} | "
                    f"{run} | {cell(goal.command)} |")
    return "\n".join(rows) + "\n"


def main():
    with open(PAGE, encoding="utf-8") as page:
        text = page.read()
    try:
        head, rest = text.split(BEGIN + "\n", 1)
        _, tail = rest.split(END + "\n", 1)
    except ValueError:
        sys.exit(f"write_performance.py: {PAGE} lacks the marker lines {BEGIN!r} and {END!r}")
    written = f"{head}{BEGIN}\n{table()}{END}\n{tail}"
    if sys.argv[1:] == ["--check"]:
        if written != text:
            sys.exit("write_performance.py: docs/performance.md's table is not current; run "
                     "python3 bench/write_performance.py")
        return
    with open(PAGE, "w", encoding="utf-8") as page:
        page.write(written)


if __name__ == "__main__":
    main()
