#!/usr/bin/env python3
"""Turns the raw results of scripts/bench.sh into the benchmark table (Markdown, on standard output).

    make_table.py RESULTS_DIR COMMAND

Every figure is a median of the runs; every ratio divides two medians measured in the same run.
"""

import datetime
import glob
import json
import os
import platform
import re
import statistics
import subprocess
import sys

results, command = sys.argv[1], sys.argv[2]


def load(path):
    with open(path, encoding="utf-8") as f:
        return json.load(f)


def gbench_medians(path):
    """name without the aggregate suffix -> (real time in seconds, counters) of the median aggregate."""
    data = load(path)
    scale = {"ns": 1e-9, "us": 1e-6, "ms": 1e-3, "s": 1.0}
    out = {}
    for b in data["benchmarks"]:
        if b.get("aggregate_name") != "median":
            continue
        name = re.sub(r"/iterations:1/manual_time_median$|_median$", "", b["name"])
        counters = {k: v for k, v in b.items() if isinstance(v, (int, float)) and k not in (
            "real_time", "cpu_time", "iterations", "repetitions", "repetition_index", "threads",
            "family_index", "per_family_instance_index")}
        out[name] = (b["real_time"] * scale[b["time_unit"]], counters)
    return out


def proc_medians(path):
    """label -> (median wall seconds, median peak KB, runs)."""
    runs = {}
    with open(path, encoding="utf-8") as f:
        for line in f:
            parts = line.split()
            if len(parts) == 3:
                runs.setdefault(parts[0], []).append((float(parts[1]), int(parts[2])))
    return {k: (statistics.median(w for w, _ in v), statistics.median(m for _, m in v), len(v))
            for k, v in runs.items()}


def secs(s):
    if s < 0.01:
        return f"{s * 1000:.2f} ms"
    return f"{s * 1000:.0f} ms" if s < 10 else f"{s:.1f} s"


def mb(kb):
    return f"{kb / 1024:.0f} MB"


def verdict(ok):
    return "met" if ok else "**missed**"


def sizes_of(prefix):
    found = []
    for p in glob.glob(os.path.join(results, prefix + "-*.json")) + glob.glob(
            os.path.join(results, prefix.replace("report", "proc") + "-*.txt")):
        found.append(int(re.search(r"-(\d+)\.(json|txt)$", p).group(1)))
    return sorted(set(found))


def cpu_model():
    try:
        with open("/proc/cpuinfo", encoding="utf-8") as f:
            for line in f:
                if line.startswith("model name"):
                    return line.split(":", 1)[1].strip()
    except OSError:
        pass
    return platform.processor()


def load_average():
    try:
        return os.getloadavg()[0]
    except OSError:
        return float("nan")


KINDS = [("0", "control", "control sheet"), ("1", "valued", "valued report")]
lines = []
emit = lines.append

emit("# Benchmark results")
emit("")
finished = max(os.path.getmtime(p) for p in glob.glob(os.path.join(results, "*")))
emit(f"- Date: {datetime.datetime.fromtimestamp(finished).strftime('%Y-%m-%d %H:%M')} (end of the run)")
head = subprocess.run(["git", "rev-parse", "--short", "HEAD"], capture_output=True, text=True).stdout.strip()
dirty = subprocess.run(["git", "status", "--porcelain", "--untracked-files=no"], capture_output=True,
                       text=True).stdout.strip()
emit(f"- Code: commit {head}" + (" with local changes in the tree" if dirty else ""))
emit(f"- Machine: {cpu_model()}, {os.cpu_count()} cores, "
     f"{subprocess.run(['uname', '-sr'], capture_output=True, text=True).stdout.strip()}, "
     f"load average {load_average():.1f} when the table was made (other builds were running: absolute times are "
     "noisy; the ratios, both sides measured in the same run, are what to read)")
emit(f"- Command: `{command}`")
emit("- Every figure is the median of the runs; every ratio divides two such medians.")
emit("")

# ---- start-up
startup = os.path.join(results, "startup.json")
if os.path.exists(startup):
    r = {x["command"]: x for x in load(startup)["results"]}
    widgets = open(os.path.join(results, "widgets.txt"), encoding="utf-8").read().strip()
    prog, bare = r["program"]["median"], r["bare"]["median"]
    emit("## Start-up: process start to the window painted (Xvfb)")
    emit("")
    emit("| program | bare Qt window, same number of widgets | ratio | goal | |")
    emit("|---|---|---|---|---|")
    emit(f"| {secs(prog)} | {secs(bare)} ({widgets} widgets) | {prog / bare:.2f} × | ≤ 1.5 × | "
         f"{verdict(prog / bare <= 1.5)} |")
    emit("")
    emit(f"{len(r['program']['times'])} runs each after 3 warm-up runs (hyperfine), on the smallest demo "
         "database.")
    emit("")

# ---- report to PDF
for tag, title in (("sqlite", "SQLite"), ("pg", "PostgreSQL")):
    sizes = sizes_of(f"report-{tag}")
    if not sizes:
        continue
    emit(f"## Report to PDF ({title})")
    emit("")
    emit("(a) in one process: the runner against the floor (the same rows through the same driver with the ODBC "
         "API, the same cell texts painted with QPainter into a QPdfWriter). (b) whole processes: the runner "
         "writing the PDF against LibreOffice headless turning the same rows, exported as CSV, into a PDF.")
    emit("")
    emit("| articles | report | pages | runner | floor | ratio (a) | goal ≤ 1.3 × | runner process | "
         "LibreOffice | ratio (b) | goal < 1 × |")
    emit("|---|---|---|---|---|---|---|---|---|---|---|")
    for size in sizes:
        g = gbench_medians(os.path.join(results, f"report-{tag}-{size}.json"))
        p = proc_medians(os.path.join(results, f"proc-{tag}-{size}.txt"))
        for arg, kind, label in KINDS:
            runner, rc = g[f"RunnerPdf/kind:{arg}"]
            floor, _ = g[f"FloorPdf/kind:{arg}"]
            cells = [f"{size:,}", label, f"{rc.get('pages', 0):.0f}", secs(runner), secs(floor),
                     f"{runner / floor:.2f} ×", verdict(runner / floor <= 1.3)]
            proc = p.get(f"runner-pdf-{kind}")
            office = p.get(f"office-{kind}")
            if proc and office:
                cells += [secs(proc[0]), f"{secs(office[0])} ({office[2]} run{'s' if office[2] > 1 else ''})",
                          f"{proc[0] / office[0]:.2f} ×", verdict(proc[0] < office[0])]
            else:
                cells += [secs(proc[0]) if proc else "—", "not run", "—", "—"]
            emit("| " + " | ".join(cells) + " |")
    emit("")

    # ---- preview
    big = [s for s in sizes if s >= 100000]
    if big:
        emit(f"## Preview ({title})")
        emit("")
        emit("First page: from the request to page 1 painted in the preview window (offscreen platform), against "
             "the time to the same page 1 in the report-to-PDF run. Peak memory: the whole process showing the "
             "preview until its last page is in, against the same report written to PDF.")
        emit("")
        emit("| articles | report | preview page 1 | PDF page 1 | ratio | goal < 0.3 s | preview peak | "
             "PDF peak | ratio |")
        emit("|---|---|---|---|---|---|---|---|---|")
        for size in big:
            g = gbench_medians(os.path.join(results, f"report-{tag}-{size}.json"))
            p = proc_medians(os.path.join(results, f"proc-{tag}-{size}.txt"))
            for arg, kind, label in KINDS:
                first, _ = g[f"PreviewFirstPage/kind:{arg}"]
                pdf_first = g[f"RunnerPdf/kind:{arg}"][1]["first_page_s"]
                pv, pdf = p.get(f"preview-{kind}"), p.get(f"runner-pdf-{kind}")
                emit("| " + " | ".join([
                    f"{size:,}", label, secs(first), secs(pdf_first), f"{first / pdf_first:.2f} ×",
                    verdict(first < 0.3), mb(pv[1]) if pv else "—", mb(pdf[1]) if pdf else "—",
                    f"{pv[1] / pdf[1]:.2f} ×" if pv and pdf else "—"]) + " |")
        emit("")
        emit("Goals: page 1 about the same at every size; peak memory about the same at every size (compare the "
             "rows of one report down the sizes).")
        emit("")

# ---- lookup
for tag, title in (("sqlite", "SQLite"), ("pg", "PostgreSQL")):
    for path in sorted(glob.glob(os.path.join(results, f"lookup-{tag}-*.json"))):
        size = int(re.search(r"-(\d+)\.json$", path).group(1))
        g = gbench_medians(path)
        emit(f"## Lookup dialog over the article view ({title}, {size:,} articles)")
        emit("")
        emit("| figure | dialog | raw query for the first page | ratio | goal ≤ 2 × |")
        emit("|---|---|---|---|---|")
        open_t = g["LookupOpen"][0]
        raw = g["RawFirstPage"][0]
        emit(f"| rows on screen | {secs(open_t)} | {secs(raw)} | {open_t / raw:.0f} × | "
             f"{verdict(open_t / raw <= 2)} |")
        key_t, kc = g["LookupKeystroke"]
        raw_s = g["RawSearchFirstPage"][0]
        after = kc["after_pause_s"]
        emit(f"| search keystroke to its rows on screen, after the 250 ms typing pause | {secs(after)} | "
             f"{secs(raw_s)} | {after / raw_s:.0f} × | {verdict(after / raw_s <= 2)} |")
        emit(f"| the same with the pause | {secs(key_t)} | {secs(raw_s)} | {key_t / raw_s:.0f} × | |")
        emit("")

unavailable = os.path.join(results, "pg-unavailable.txt")
if os.path.exists(unavailable):
    emit(open(unavailable, encoding="utf-8").read().strip())
    emit("")

print("\n".join(lines))
