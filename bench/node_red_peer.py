#!/usr/bin/env python3
"""Node-RED doing the bridge's job, as the peer mqtt_site.py sets qx40-mqtt against: per module an
inject each second, an http request of its status document, a function turning the text into
the bridge's state JSON and an mqtt out publishing it retained to the same broker, on the same
topic. Node-RED comes from npm, installed once into a cache folder outside the tree
(~/.cache/qx40-bench, or $XDG_CACHE_HOME); nothing of it reaches the source tree. Its settings
keep it on loopback: no editor, no telemetry, no update check, no module installs.

Run alone, it installs Node-RED and prints the path of its red.js.
"""
import json
import os
import re
import shutil
import subprocess
import sys

# The newest Node-RED that runs on Debian's Node 20: 5.x asks for Node 22.9 or later.
VERSION = "4.1.18"
LEAST_NODE = 18
READY = "Started flows"

# The state JSON of mqtt/state_document.cpp, from the same text: numbers as the module wrote
# them, null where a text is no number of its kind.
FUNCTION = r"""if (msg.statusCode !== 200) {
    return null;
}
const decimal = (text) => /^-?\d*\.?\d*$/.test(text) && /\d/.test(text) ? Number(text) : null;
const state = {digital: [], analog: [], temperature: []};
const input = /<(Digital|Analog|Temperature)Input\d+>\s*<Name>([^<]*)<\/Name>\s*<Value>([^<]*)<\/Value>(?:\s*<(?:Count|Measure)>([^<]*)<\/(?:Count|Measure)>)?/g;
for (const [, group, name, value, second] of msg.payload.matchAll(input)) {
    if (group === "Digital") {
        const on = decimal(value);
        const count = decimal(second ?? "");
        state.digital.push({name, state: on === 0 || on === 1 ? on : null,
                            count: count !== null && count >= 0 ? count : null});
    } else if (group === "Analog") {
        state.analog.push({name, value: decimal(value), measure: second ?? ""});
    } else {
        state.temperature.push({name, value: decimal(value)});
    }
}
state.outcome = "readings";
msg.payload = JSON.stringify(state);
return msg;
"""


class Unavailable(Exception):
    pass


def cache_folder():
    base = os.environ.get("XDG_CACHE_HOME") or os.path.join(os.path.expanduser("~"), ".cache")
    return os.path.join(base, "qx40-bench", f"node-red-{VERSION}")


def install():
    """The path of red.js, installed from npm when it is not there yet; Unavailable says why
    Node-RED cannot run here."""
    if not shutil.which("node") or not shutil.which("npm"):
        raise Unavailable("node and npm are not installed (Debian packages nodejs, npm)")
    node = subprocess.run(["node", "--version"], capture_output=True, text=True, timeout=60)
    major = re.match(r"v(\d+)", node.stdout)
    if not major or int(major.group(1)) < LEAST_NODE:
        raise Unavailable(f"Node-RED {VERSION} wants Node {LEAST_NODE} or later, not "
                          f"{node.stdout.strip()}")
    folder = cache_folder()
    red_js = os.path.join(folder, "node_modules", "node-red", "red.js")
    if not os.path.exists(red_js):
        os.makedirs(folder, exist_ok=True)
        print(f"installing node-red@{VERSION} into {folder}", file=sys.stderr)
        npm = subprocess.run(["npm", "install", "--prefix", folder, "--no-audit", "--no-fund",
                              "--omit=dev", f"node-red@{VERSION}"], capture_output=True,
                             text=True, timeout=900)
        if npm.returncode != 0 or not os.path.exists(red_js):
            raise Unavailable(f"npm install node-red@{VERSION} failed: {npm.stderr[-2000:]}")
    return red_js


def flow(broker_port, modules):
    """flows.json for `modules`, (name, port) pairs, their first polls spread over the first
    second as the bridge spreads them."""
    nodes = [{"id": "qx40", "type": "tab", "label": "qx40"},
             {"id": "broker", "type": "mqtt-broker", "name": "mosquitto", "broker": "127.0.0.1",
              "port": str(broker_port), "clientid": "node-red-bench", "autoConnect": True,
              "usetls": False, "protocolVersion": "4", "keepalive": "60",
              "cleansession": True}]
    for index, (name, port) in enumerate(modules):
        ids = [f"{kind}-{name}" for kind in ("inject", "request", "state", "publish")]
        nodes += [
            {"id": ids[0], "type": "inject", "z": "qx40", "name": name,
             "props": [{"p": "payload"}], "repeat": "1", "crontab": "", "once": True,
             "onceDelay": str(round(0.1 + index / len(modules), 4)), "topic": "",
             "payload": "", "payloadType": "date", "wires": [[ids[1]]]},
            {"id": ids[1], "type": "http request", "z": "qx40", "name": "", "method": "GET",
             "ret": "txt", "paytoqs": "ignore",
             "url": f"http://127.0.0.1:{port}/current_state.xml?pw=pelto", "tls": "",
             "persist": False, "proxy": "", "insecureHTTPParser": False, "authType": "",
             "senderr": False, "headers": [], "wires": [[ids[2]]]},
            {"id": ids[2], "type": "function", "z": "qx40", "name": "state JSON",
             "func": FUNCTION, "outputs": 1, "timeout": 0, "noerr": 0, "initialize": "",
             "finalize": "", "libs": [], "wires": [[ids[3]]]},
            {"id": ids[3], "type": "mqtt out", "z": "qx40", "name": "",
             "topic": f"qx40/{name}/state", "qos": "0", "retain": "true", "respTopic": "",
             "contentType": "", "userProps": "", "correl": "", "expiry": "",
             "broker": "broker", "wires": []},
        ]
    return nodes


SETTINGS = """module.exports = {
    uiHost: "127.0.0.1",
    uiPort: %d,
    flowFile: "flows.json",
    credentialSecret: false,
    httpAdminRoot: false,
    httpNodeRoot: false,
    telemetry: {enabled: false, updateNotification: false},
    diagnostics: {enabled: false, ui: false},
    externalModules: {autoInstall: false, palette: {allowInstall: false},
                      modules: {allowInstall: false}},
    functionExternalModules: false,
    logging: {console: {level: "info", metrics: false, audit: false}},
};
"""


def write_user_dir(user_dir, ui_port, broker_port, modules):
    os.makedirs(user_dir, exist_ok=True)
    with open(os.path.join(user_dir, "settings.js"), "w") as out:
        out.write(SETTINGS % ui_port)
    with open(os.path.join(user_dir, "flows.json"), "w") as out:
        json.dump(flow(broker_port, modules), out)


def command(red_js, user_dir):
    return ["node", red_js, "--userDir", user_dir, "--settings",
            os.path.join(user_dir, "settings.js")]


if __name__ == "__main__":
    try:
        print(install())
    except Unavailable as reason:
        sys.exit(f"node_red_peer.py: {reason}")
