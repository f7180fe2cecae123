#!/usr/bin/env bash
# Builds the benchmarks (preset bench), runs them all on loopback and prints one table of our
# figures against the baselines'. Whole-process figures (peak memory of large bodies, start-up)
# come from separate processes. Results (JSON and program output) stay in build/bench/results;
# each benchmark's figures for the goals go to bench/results/*.jsonl, and the table of goals in
# docs/performance.md is written again from them at the end.
#
#   bench/run-benchmarks.sh [repetitions]      (default 10)
set -euo pipefail

repetitions="${1:-10}"
source_dir="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
build_dir="$source_dir/build/bench"
results="$build_dir/results"
programs="$build_dir/bench"

cd "$source_dir"
cmake --preset bench >/dev/null
cmake --build --preset bench -j 6 >/dev/null
rm -rf "$results"
mkdir -p "$results"

# Repetitions interleaved at random, so load from elsewhere on the machine hits every
# contender alike; medians are compared.
google_benchmark() {
  local program="$1" name="$2"
  "$programs/$program" --benchmark_repetitions="$repetitions" \
    --benchmark_enable_random_interleaving=true --benchmark_report_aggregates_only=true \
    --benchmark_out="$results/$name.json" --benchmark_out_format=json \
    >/dev/null 2>"$results/$name.log"
}

echo "exchange: ours, libcurl, bare socket" >&2
google_benchmark qx40_bench_exchange exchange
echo "in-memory: extraction, reply lines, reply text" >&2
google_benchmark qx40_bench_text text

# Each fetch is a process of its own, so the peak it reports is its own; the contenders take
# turns within each run.
echo "large until-close bodies: floor, libcurl, ours, one process each" >&2
for size_shape in 64:crlf 256:crlf 64:lf 256:lf 64:empty; do
  mebibytes="${size_shape%%:*}" shape="${size_shape##*:}"
  for run in 1 2 3 4 5 6 7 8 9; do
    for client in floor curl ours-lines; do
      "$programs/qx40_bench_large_body" "$client" "$mebibytes" "$shape" \
        >"$results/large-$client-$mebibytes-$shape-$run.txt"
    done
  done
done

if [[ -x "$programs/qx40_bench_startup" ]]; then
  echo "start-up to the window shown (offscreen), then its stages" >&2
  export XDG_RUNTIME_DIR="${XDG_RUNTIME_DIR:-$(mktemp -d)}"
  google_benchmark qx40_bench_startup startup
  for _ in $(seq 30); do
    QT_QPA_PLATFORM=offscreen "$programs/qx40_bench_startup_stages" >>"$results/stages.txt"
  done
fi

python3 "$source_dir/bench/make_table.py" "$results"

# The exporter's site, a whole-process run of three minutes with its own table: 1,000 simulated
# modules probed through qx40-exporter by Debian's Prometheus, then 100 of them stalled, then
# blackbox_exporter on the same modules; then, in four and a half minutes more, the exporter's
# CPU over TLS with basic auth against plain HTTP, back to back and paced.
if command -v prometheus >/dev/null; then
  echo "exporter: 1,000 modules through Prometheus, then 100 of them stalled" >&2
  python3 "$source_dir/bench/exporter_site.py" "$build_dir/sim/qx40-sim" \
    "$build_dir/exporter/qx40-exporter" "$programs/qx40_bench_exporter_bare_probe" \
    "$results" | tee "$results/exporter-site.txt"
  echo "exporter: CPU per probe over TLS with basic auth against plain HTTP" >&2
  python3 "$source_dir/bench/exporter_tls.py" "$build_dir/sim/qx40-sim" \
    "$build_dir/exporter/qx40-exporter" "$results" | tee "$results/exporter-tls.txt"
else
  echo "SKIPPED the exporter's site: prometheus is not installed (Debian package prometheus)" >&2
fi

# The MQTT bridge's site, about twelve minutes: 1,000 simulated modules polled into a local
# mosquitto by the bridge with TCP_NODELAY off and on, the bare exchange paced and back to back,
# and Node-RED (installed from npm into ~/.cache on first use) in interleaved rounds; then the
# bridge with 100 of them stalled.
if command -v mosquitto >/dev/null && command -v mosquitto_sub >/dev/null; then
  echo "mqtt: 1,000 modules through the bridge, the bare exchange and Node-RED in turns" >&2
  python3 "$source_dir/bench/mqtt_site.py" "$build_dir/sim/qx40-sim" \
    "$build_dir/mqtt/qx40-mqtt" "$programs/qx40_bench_exporter_bare_probe" \
    "$programs/libqx40_bench_tcp_nodelay.so" "$results" | tee "$results/mqtt-site.txt"
else
  echo "SKIPPED the MQTT bridge's site: mosquitto is not installed (Debian packages mosquitto," \
    "mosquitto-clients)" >&2
fi

# The MQTT bridge's memory while its broker is stopped for a minute, three more minutes: 1,000
# modules, with the bridge's own keepalive (the session ends during the stall) and with one that
# outlasts it.
if command -v mosquitto >/dev/null && command -v mosquitto_sub >/dev/null; then
  echo "mqtt: 1,000 modules through one bridge, the broker stopped for 60 s" >&2
  python3 "$source_dir/bench/mqtt_stalled_broker.py" "$build_dir/sim/qx40-sim" \
    "$build_dir/mqtt/qx40-mqtt" "$results" | tee "$results/mqtt-stalled-broker.txt"
fi

python3 "$source_dir/bench/write_performance.py"
echo "docs/performance.md: the table of goals written from bench/results" >&2
