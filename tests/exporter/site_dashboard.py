"""What the exporter's package ships for Grafana and Prometheus's alerting, checked as far as
can be without Grafana (which Debian lacks): the dashboard is the JSON model of Grafana 9 and
later, every panel has a unit, and every panel's query, with the dashboard's variables as
Grafana fills them, gives series through `promtool query instant` from a Prometheus that
scraped simulated modules; the alert rules follow the mixin conventions."""
import json
import re
import subprocess

import yaml

from loopback_site import check

DATA_SOURCE = {"type": "prometheus", "uid": "${datasource}"}
PANEL_TYPES = {"stat", "state-timeline", "timeseries", "table", "bargauge", "gauge"}
# Grafana's own unit ids, of those a dashboard of these metrics can want.
UNITS = {"none", "short", "bool_yes_no", "bool_on_off", "s", "ms", "cps", "reqps", "percentunit",
         "bytes", "celsius", "dateTimeFromNow"}
# What the dashboard must show, by the metric each needs.
SHOWN = ["qx40_probe_success", "qx40_probe_outcome", "qx40_digital_input_state",
         "qx40_digital_input_count_total", "qx40_analog_input_value", "qx40_temperature_celsius",
         "qx40_exporter_probes_total", "process_cpu_seconds_total",
         "process_resident_memory_bytes", "process_open_fds"]
RATE_INTERVAL = "1m"  # what Grafana's $__rate_interval stands for here
LABEL_VALUES = re.compile(r"^label_values\((\w+), *(\w+)\)$")


def check_model(path):
    """The dashboard, after checking it is a Grafana 9+ model as the package means it."""
    with open(path, encoding="utf-8") as source:
        dashboard = json.load(source)
    check(isinstance(dashboard.get("schemaVersion"), int) and dashboard["schemaVersion"] >= 36,
          f"schemaVersion {dashboard.get('schemaVersion')}: Grafana 9 writes 36 or later")
    check(isinstance(dashboard.get("title"), str) and dashboard["title"], "no title")
    check(re.fullmatch(r"[A-Za-z0-9_-]{1,40}", dashboard.get("uid", "")), "uid not as Grafana's")
    variables = {variable["name"]: variable for variable in dashboard["templating"]["list"]}
    source = variables.get("datasource", {})
    check(source.get("type") == "datasource" and source.get("query") == "prometheus",
          f"the data source is no variable of Prometheus data sources: {source}")
    for variable in variables.values():
        if variable["type"] == "query":
            check(variable["datasource"] == DATA_SOURCE, f"variable {variable['name']}'s source")
            check(LABEL_VALUES.match(variable["query"]["query"]),
                  f"variable {variable['name']}: {variable['query']}")
    check(variables.get("module", {}).get("query", {}).get("query", "").startswith(
        "label_values(qx40_input_info,"), "no variable module from qx40_input_info")

    panels = dashboard["panels"]
    check(len({panel["id"] for panel in panels}) == len(panels), "panel ids repeat")
    cells = set()
    for panel in panels:
        where = f"panel {panel['id']} {panel.get('title')!r}"
        check(panel["type"] in PANEL_TYPES, f"{where}: type {panel['type']}")
        check(panel.get("title"), f"{where}: no title")
        check(panel["datasource"] == DATA_SOURCE, f"{where}: not the data source variable")
        unit = panel.get("fieldConfig", {}).get("defaults", {}).get("unit")
        check(unit in UNITS, f"{where}: unit {unit!r}")
        grid = panel["gridPos"]
        check(grid["x"] >= 0 and grid["w"] > 0 and grid["x"] + grid["w"] <= 24 and grid["h"] > 0,
              f"{where}: gridPos {grid}")
        own = {(x, y) for x in range(grid["x"], grid["x"] + grid["w"])
               for y in range(grid["y"], grid["y"] + grid["h"])}
        check(not own & cells, f"{where} overlaps another panel")
        cells |= own
        check(panel["targets"], f"{where}: no query")
        check(len({target["refId"] for target in panel["targets"]}) == len(panel["targets"]),
              f"{where}: refIds repeat")
        for target in panel["targets"]:
            check(target.get("datasource") == DATA_SOURCE and target.get("expr"),
                  f"{where}: query {target}")
    expressions = " ".join(target["expr"] for panel in panels for target in panel["targets"])
    missing = [metric for metric in SHOWN if metric not in expressions]
    check(not missing, f"the dashboard shows nothing of {missing}")
    check(any("{{measure}}" in target.get("legendFormat", "")
              for panel in panels for target in panel["targets"]
              if "qx40_analog_input_value" in target["expr"]), "analog values without measure")
    return dashboard


def instant(promtool, server, expression):
    answer = subprocess.run([promtool, "query", "instant", "-o", "json", server, expression],
                            capture_output=True, timeout=30)
    check(answer.returncode == 0,
          f"promtool query instant {expression!r}: {answer.stderr.decode(errors='replace')}")
    return json.loads(answer.stdout)


def as_promql_regex(values):
    """A multiple selection as Grafana gives it to Prometheus: an alternation of the values,
    each escaped for a regex and then for a PromQL string."""
    escaped = [re.sub(r"([.*+?^${}()|\[\]\\])", r"\\\1", value).replace("\\", "\\\\")
               for value in values]
    return "(" + "|".join(escaped) + ")"


def check_queries(dashboard, promtool, api_port, expected_modules):
    """Every panel's query gives series, with each variable set to all the values its own query
    gives, as Grafana's "All" of a multiple selection."""
    server = f"http://127.0.0.1:{api_port}"
    chosen = {"$__rate_interval": RATE_INTERVAL}
    for variable in dashboard["templating"]["list"]:
        if variable["type"] != "query":
            continue
        metric, label = LABEL_VALUES.match(variable["query"]["query"]).groups()
        values = sorted(series["metric"][label]
                        for series in instant(promtool, server, f"count by ({label}) ({metric})"))
        check(values, f"variable {variable['name']} has no values")
        if variable["name"] == "module":
            check(set(expected_modules) <= set(values), f"modules {values}")
        chosen["$" + variable["name"]] = as_promql_regex(values)
    for panel in dashboard["panels"]:
        for target in panel["targets"]:
            expression = target["expr"]
            for name in sorted(chosen, key=len, reverse=True):
                expression = expression.replace(name, chosen[name])
            check("$" not in expression, f"a variable left in {expression}")
            check(instant(promtool, server, expression),
                  f"panel {panel['title']!r}: no series from {expression}")


def check_alert_conventions(path):
    """Each alert: a severity label, a summary and a description, as mixins write them."""
    with open(path, encoding="utf-8") as source:
        rules = yaml.safe_load(source)
    alerts = [rule for group in rules["groups"] for rule in group["rules"] if "alert" in rule]
    check(alerts, "no alerts")
    for rule in alerts:
        check(re.fullmatch(r"[A-Z][A-Za-z0-9]+", rule["alert"]), f"alert name {rule['alert']}")
        check(rule.get("labels", {}).get("severity") in ("critical", "warning", "info"),
              f"{rule['alert']}: severity {rule.get('labels')}")
        for annotation in ("summary", "description"):
            check(rule.get("annotations", {}).get(annotation),
                  f"{rule['alert']}: no {annotation}")
