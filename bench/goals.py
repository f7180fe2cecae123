"""Every speed and memory goal, in the order of docs/performance.md's table.

A new goal is one Goal here; its benchmark writes its figure under the goal's name with
results_file.record(), and bench/write_performance.py puts it in the table.

    name     the key the benchmark writes its figure under
    figure   what is measured, as the table says it
    kind     "at most", "at least", or "about" (within `tolerance`, a share of the limit)
    limit    the goal's number, in the figure's unit
    unit     "" for a ratio, else the unit shown after the number
    command  what reproduces the figure, from the source folder; B and GB as the page says
"""
from dataclasses import dataclass

EXCHANGE = "`B/qx40_bench_exchange GB --benchmark_filter='ExchangeOursReused|ExchangeFloor'`"
LARGE = "`B/qx40_bench_large_body floor {0}`, then `ours-lines {0}`, nine times in turns"
TEXT = "`B/qx40_bench_text GB --benchmark_filter={0}`"
SITE = "`bench/exporter_site.py` (below)"
TLS = "`bench/exporter_tls.py` (below)"
MQTT = "`bench/mqtt_site.py` (below)"
STALLED = "`bench/mqtt_stalled_broker.py` (below)"


@dataclass(frozen=True)
class Goal:
    name: str
    figure: str
    kind: str
    limit: float
    command: str
    unit: str = ""
    tolerance: float = 0.0


GOALS = [
    Goal("exchange-reused", "1. document exchange, reused `StatusExchange` / bare socket",
         "at most", 1.15, EXCHANGE),
    Goal("large-64-crlf", "2. 64 MiB until close, CR LF lines: whole call / floor", "at most",
         1.25, LARGE.format("64 crlf")),
    Goal("large-256-crlf", "2. 256 MiB until close, CR LF lines: whole call / floor", "at most",
         1.25, LARGE.format("256 crlf")),
    Goal("large-64-lf", "2. 64 MiB until close, LF lines: whole call / floor", "at most", 1.5,
         LARGE.format("64 lf")),
    Goal("large-256-lf", "2. 256 MiB until close, LF lines: whole call / floor", "at most", 1.5,
         LARGE.format("256 lf")),
    Goal("peak-64-crlf", "2. peak memory / body, 64 MiB of CR LF lines", "at most", 1.3,
         "`B/qx40_bench_large_body ours-lines 64 crlf` (`peak_kib` less `rss_before_kib`)"),
    Goal("peak-256-crlf", "2. peak memory / body, 256 MiB of CR LF lines", "at most", 1.3,
         "the same with `256 crlf`"),
    Goal("peak-64-lf", "2. peak memory / body, 64 MiB of LF lines", "at most", 1.3,
         "the same with `64 lf`"),
    Goal("peak-256-lf", "2. peak memory / body, 256 MiB of LF lines", "at most", 1.3,
         "the same with `256 lf`"),
    Goal("extract-large", "3. `extractReadings`, 64 MiB, elements at the end / 32 `memmem` "
         "passes", "at most", 1.10, TEXT.format("ElementsAtEnd")),
    Goal("lines-crlf", "4. `bodyLines` of a 64 MiB body in memory, CR LF lines", "at least", 8.0,
         TEXT.format("ReplyLinesLargeCrLf"), " GiB/s"),
    Goal("lines-lf", "4. `bodyLines` of a 64 MiB body in memory, LF lines", "at least", 4.0,
         TEXT.format("ReplyLinesLargeLf"), " GiB/s"),
    # Constant: the 64 MiB body's reply text costs what the document's does, within the 10 %
    # that one run's spread of a 0.3 ns figure covers.
    Goal("reply-text", "4. `replyText`, 64 MiB body's lines / document's (constant)", "about",
         1.0, TEXT.format("ReplyText"), tolerance=0.10),
    Goal("startup", "5. start-up to the window shown / `QWidget` with one `QLabel`", "at most",
         1.25, "`B/qx40_bench_startup GB` (it sets `QT_QPA_PLATFORM=offscreen` itself)"),
    Goal("startup-windows", "5w. Windows monitor under Wine: start-up to the window shown / plain "
         "Win32 dialog with the same controls", "at most", 1.1,
         "`bench/win32` (below)"),
    Goal("exporter-cpu", "exporter CPU per probe / bare exchange back to back, 1,000 modules",
         "at most", 1.2, SITE),
    Goal("exporter-memory", "exporter resident memory, 1,000 modules, 100 of them stalled "
         "(high-water)", "at most", 64, SITE, " MiB"),
    Goal("exporter-stalled-p99", "healthy probes' p99 with 100 stalled / with none", "at most", 2,
         SITE),
    Goal("exporter-failed", "failed healthy scrapes and probes, both phases", "at most", 0, SITE,
         " failed"),
    Goal("exporter-blackbox", "exporter CPU per probe / blackbox_exporter's, the same modules",
         "at most", 0.2, SITE),
    Goal("tls-back-to-back", "exporter CPU per probe over TLS with basic auth / plain HTTP, "
         "kept-alive connections, back to back", "at most", 1.1, TLS),
    Goal("tls-paced", "the same at 1,000 probes a second", "at most", 1.1, TLS),
    Goal("mqtt-cpu", "MQTT bridge CPU per poll / bare exchange paced at 1,000 a second on one "
         "thread, 1,000 modules at 1 s", "at most", 1.2, MQTT),
    Goal("mqtt-memory", "MQTT bridge resident memory, 1,000 modules, 100 of them stalled "
         "(high-water)", "at most", 64, MQTT, " MiB"),
    Goal("mqtt-late-p99", "MQTT bridge: a healthy module's state after its poll was due, p99, "
         "the later of the two phases", "at most", 100, MQTT, " ms"),
    Goal("mqtt-states", "MQTT bridge: states per second / as the change rule predicts, the "
         "farther of the two phases", "about", 1.0, MQTT, tolerance=0.01),
    Goal("mqtt-stalled-memory", "MQTT bridge resident memory, broker stalled 60 s (1,000 modules "
         "at 1 s, peak)", "at most", 64, STALLED, " MiB"),
]
