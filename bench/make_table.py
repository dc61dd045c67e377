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
    """name without the repetition suffix -> (median real time in seconds, median counters) over the runs."""
    data = load(path)
    scale = {"ns": 1e-9, "us": 1e-6, "ms": 1e-3, "s": 1.0}
    skip = ("real_time", "cpu_time", "iterations", "repetitions", "repetition_index", "threads", "family_index",
            "per_family_instance_index")
    runs = {}
    for b in data["benchmarks"]:
        if b.get("run_type", "iteration") != "iteration":
            continue
        name = re.sub(r"/iterations:1/manual_time$", "", b["name"])
        counters = {k: v for k, v in b.items() if isinstance(v, (int, float)) and k not in skip}
        runs.setdefault(name, []).append((b["real_time"] * scale[b["time_unit"]], counters))
    out = {}
    for name, rs in runs.items():
        keys = set().union(*(c.keys() for _, c in rs))
        out[name] = (statistics.median(t for t, _ in rs),
                     {k: statistics.median(c[k] for _, c in rs if k in c) for k in keys})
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
load_path = os.path.join(results, "load.txt")
if os.path.exists(load_path):
    marks = [line.split() for line in open(load_path, encoding="utf-8") if line.strip()]
    ones = [float(m[-4]) for m in marks]
    emit(f"- Load average (1 minute) at the report sections' starts and ends: {min(ones):.1f} to {max(ones):.1f} "
         f"on {marks[0][-1]} cores")
emit(f"- Command: `{command}`")
emit("- Every figure is the median of the runs; every ratio divides two such medians.")
emit("")

# ---- start-up
startup = os.path.join(results, "startup.json")
if os.path.exists(startup):
    r = {x["command"]: x for x in load(startup)["results"]}
    widgets = open(os.path.join(results, "widgets.txt"), encoding="utf-8").read().strip()
    prog, bare = r["program"]["median"], r["bare"]["median"]
    s = load(startup)
    ratio = s.get("pair_ratio_median", prog / bare)
    emit("## Start-up: process start to the window painted (Xvfb)")
    emit("")
    emit("| program | bare Qt window, same number of widgets | ratio | goal | |")
    emit("|---|---|---|---|---|")
    emit(f"| {secs(prog)} | {secs(bare)} ({widgets} widgets) | {ratio:.2f} × | ≤ 1.2 × | "
         f"{verdict(ratio <= 1.2)} |")
    emit("")
    emit(f"{len(r['program']['times'])} runs each after 3 warm-up runs, the program and the bare window "
         "alternating; the ratio is the median of the pairs' ratios. On the smallest demo database.")
    emit("")

# ---- report to PDF
def pdf_pages(tag, size, report):
    """The pages of the runner's last PDF of that report in the whole-process runs (where no in-process run
    counted them), read from the file's page tree."""
    kind = "control" if report == "control sheet" else "valued"
    path = os.path.join(os.path.dirname(results.rstrip("/")), f"work-{tag}-{size}", f"runner-pdf-{kind}.pdf")
    try:
        with open(path, "rb") as f:
            f.seek(max(0, os.path.getsize(path) - 4 * 1024 * 1024))
            found = re.findall(rb"/Type /Pages /Count (\d+)", f.read())
        return int(found[-1]) if found else 0
    except OSError:
        return 0


REQUESTS = [("0", "0", "control", "control sheet", "default"), ("0", "1", "control--bound", "control sheet",
            "text bound"), ("1", "0", "valued", "valued report", "default")]


def ratio(a, b):
    return f"{a / b:.2f} ×" if a and b else "—"


def rate(x):
    if x >= 1e5:
        return f"{x / 1000:,.0f} k"
    return f"{x:,.0f}"


for tag, title in (("sqlite", "SQLite"), ("pg", "PostgreSQL")):
    sizes = sizes_of(f"report-{tag}")
    if not sizes:
        continue
    emit(f"## Report to PDF ({title})")
    emit("")
    emit("Against the floor: the same rows through the same driver with the ODBC API, the same cell texts painted "
         "with QPainter into a QPdfWriter (bench/Floor.cpp). In one process (Google Benchmark, repetitions "
         "interleaved at random) and as whole processes from the process's start to the PDF closed (one after "
         "the other within each repetition), with the peak resident memory of each process. The text-bound "
         "request adds `IdArticulo >= 'A'` (every article still): the floor and the driver's limit bind it as a "
         "parameter, the runner hands it to the driver as its SQL writer does.")
    emit("")
    emit("| articles | report | request | pages | runner | floor | ratio | runner process | floor process | "
         "ratio | goal ≤ 1.0 × | runner peak | floor peak |")
    emit("|---|---|---|---|---|---|---|---|---|---|---|---|---|")
    limits = []
    for size in sizes:
        gpath = os.path.join(results, f"report-{tag}-{size}.json")
        g = gbench_medians(gpath) if os.path.exists(gpath) else {}
        p = proc_medians(os.path.join(results, f"proc-{tag}-{size}.txt"))
        for arg, bound, label, report, request in REQUESTS:
            key = f"kind:{arg}/bound:{bound}"
            runner, rc = g.get(f"RunnerPdf/{key}", (None, {}))
            floor, _ = g.get(f"FloorPdf/{key}", (None, {}))
            fetch, fc = g.get(f"FetchOnly/{key}", (None, {}))
            paint, pc = g.get(f"PaintOnly/kind:{arg}/bound:0", (None, {}))
            rp, fp = p.get(f"runner-pdf-{label}"), p.get(f"floor-pdf-{label}")
            xp, pp = p.get(f"fetch-only-{label}"), p.get(f"paint-only-{label}")
            if not rp:
                continue
            pages = rc.get("pages") or pdf_pages(tag, size, report)
            headline = runner / floor if runner and floor else rp[0] / fp[0] if fp else None
            emit("| " + " | ".join([
                f"{size:,}", report, request, f"{pages:.0f}" if pages else "—",
                secs(runner) if runner else "—", secs(floor) if floor else "—", ratio(runner, floor),
                secs(rp[0]), secs(fp[0]) if fp else "—", ratio(rp[0], fp[0] if fp else None),
                verdict(rp[0] / fp[0] <= 1.0) if fp else "—", mb(rp[1]), mb(fp[1]) if fp else "—"]) + " |")
            limits.append((size, report, request, runner, rc, fetch, fc, paint, pc, rp, xp, pp))
    emit("")
    emit("Against the limits: the rows per second the driver delivers into 1,024-row arrays of bound columns "
         "with nothing done with them (fetch only), and the pages per second of the least painting that draws "
         "the same page (every text shaped once into glyph runs, drawn into a QPdfWriter; 300 pages, their rows "
         "read beforehand). The ratios are the runner's time over the limit's time for the same rows or pages: "
         "1 × would be the limit itself. In one process where it was run (below 1,000,000 articles), else from "
         "the whole processes.")
    emit("")
    emit("| articles | report | request | driver, fetch only | runner | runner ÷ driver | painting limit | "
         "runner | runner ÷ painting | driver peak | painting peak |")
    emit("|---|---|---|---|---|---|---|---|---|---|---|")
    # The painting limit draws the same pages whatever the size: where it was not run in one process (at
    # 1,000,000 articles, where its process would mostly read rows), the rate measured at the largest size below.
    paint_rates = {}
    for size, report, request, runner, rc, fetch, fc, paint, pc, rp, xp, pp in limits:
        if pc and pc.get("pages_per_s"):
            paint_rates[report] = (size, pc["pages_per_s"])
    for size, report, request, runner, rc, fetch, fc, paint, pc, rp, xp, pp in limits:
        if runner and fetch:
            rows = fc.get("rows", 0)
            driver_rate, runner_t, fetch_t = fc.get("rows_per_s", 0), runner, fetch
        elif xp:
            rows = size
            driver_rate, runner_t, fetch_t = size / xp[0], rp[0], xp[0]
        else:
            continue
        pages = rc.get("pages") or pdf_pages(tag, size, report)
        paint_note = ""
        if pc and pc.get("pages_per_s"):
            paint_rate = pc["pages_per_s"]
        elif report in paint_rates:
            paint_rate = paint_rates[report][1]
            paint_note = f" (at {paint_rates[report][0]:,})"
        else:
            paint_rate = None
        runner_pages = pages / runner_t if pages else None
        emit("| " + " | ".join([
            f"{size:,}", report, request, f"{rate(driver_rate)} rows/s ({secs(fetch_t)})",
            f"{rate(rows / runner_t)} rows/s", ratio(runner_t, fetch_t),
            f"{paint_rate:,.0f} pages/s{paint_note}" if paint_rate else "—",
            f"{runner_pages:,.0f} pages/s" if runner_pages else "—",
            ratio(paint_rate, runner_pages) if paint_rate and runner_pages else "—",
            mb(xp[1]) if xp else "—", mb(pp[1]) if pp else "—"]) + " |")
    emit("")

    if tag == "sqlite":
        office_rows = []
        for size in sizes:
            p = proc_medians(os.path.join(results, f"proc-{tag}-{size}.txt"))
            for kind, label in (("control", "control sheet"), ("valued", "valued report")):
                rp, office = p.get(f"runner-pdf-{kind}"), p.get(f"office-{kind}")
                if rp and office:
                    office_rows.append(f"| {size:,} | {label} | {secs(rp[0])} | {secs(office[0])} ({office[2]} "
                                       f"run{'s' if office[2] > 1 else ''}) | {ratio(rp[0], office[0])} | "
                                       f"{verdict(rp[0] < office[0])} |")
        if office_rows:
            emit("Against LibreOffice headless turning the same rows, exported as CSV, into a PDF (whole processes):")
            emit("")
            emit("| articles | report | runner process | LibreOffice | ratio | goal < 1 × |")
            emit("|---|---|---|---|---|---|")
            for r in office_rows:
                emit(r)
            emit("")

    # ---- preview
    big = [s for s in sizes if s >= 100000]
    if big:
        rows = []
        for size in big:
            gpath = os.path.join(results, f"report-{tag}-{size}.json")
            g = gbench_medians(gpath) if os.path.exists(gpath) else {}
            p = proc_medians(os.path.join(results, f"proc-{tag}-{size}.txt"))
            for arg, bound, kind, label, request in REQUESTS:
                first = g.get(f"PreviewFirstPage/kind:{arg}/bound:{bound}", (None, {}))[0]
                pdf_first = g.get(f"RunnerPdf/kind:{arg}/bound:{bound}", (None, {}))[1].get("first_page_s")
                pv, pdf = p.get(f"preview-{kind}"), p.get(f"runner-pdf-{kind}")
                if not pv and not first:
                    continue
                rows.append("| " + " | ".join([
                    f"{size:,}", label, request, secs(first) if first else "—",
                    secs(pdf_first) if pdf_first else "—",
                    ratio(first, pdf_first), verdict(first < 0.1) if first else "—",
                    mb(pv[1]) if pv else "—", mb(pdf[1]) if pdf else "—",
                    ratio(pv[1], pdf[1]) if pv and pdf else "—"]) + " |")
        emit(f"## Preview ({title})")
        emit("")
        emit("First page: from the request to page 1 painted in the preview window (offscreen platform), against "
             "the time to the same page 1 in the report-to-PDF run (both in one process). Peak memory: the whole process showing the preview until its last page is in, against "
             "the same report written to PDF.")
        emit("")
        emit("| articles | report | request | preview page 1 | PDF page 1 | ratio | goal < 100 ms | preview peak | "
             "PDF peak | ratio |")
        emit("|---|---|---|---|---|---|---|---|---|---|")
        for r in rows:
            emit(r)
        emit("")

# ---- the preview's export to XLSX
for tag, title in (("sqlite", "SQLite"), ("pg", "PostgreSQL")):
    paths = sorted(glob.glob(os.path.join(results, f"export-{tag}-*.txt")),
                   key=lambda p: int(re.search(r"-(\d+)\.txt$", p).group(1)))
    rows = []
    for path in paths:
        size = int(re.search(r"-(\d+)\.txt$", path).group(1))
        runs = {}
        with open(path, encoding="utf-8") as f:
            for line in f:
                parts = line.split()
                if len(parts) == 5:
                    runs.setdefault(parts[0], []).append(
                        (int(parts[1]), int(parts[2]), int(parts[3]), float(parts[4])))
        for arg, kind, label in KINDS:
            if kind not in runs:
                continue
            rs = runs[kind]
            before = statistics.median(r[1] for r in rs)
            added = statistics.median(max(0, r[2] - r[1]) for r in rs)
            rows.append(f"| {size:,} | {label} | {rs[0][0]:,} | {secs(statistics.median(r[3] for r in rs))} | "
                        f"{mb(before)} | {added / 1024:.1f} MB |")
    if rows:
        emit(f"## Preview export to XLSX ({title})")
        emit("")
        emit("The preview's export of a finished report to an XLSX workbook (libxlsxwriter's constant-memory "
             "mode), in the process that showed it: the export's time, the process's resident memory before it, "
             "and what its peak during the export added to that. Goal: the added memory about the same at every "
             "size.")
        emit("")
        emit("| articles | report | pages | export | resident before | added at its peak |")
        emit("|---|---|---|---|---|---|")
        for r in rows:
            emit(r)
        emit("")

# ---- lookup
for tag, title in (("sqlite", "SQLite"), ("pg", "PostgreSQL")):
    for path in sorted(glob.glob(os.path.join(results, f"lookup-{tag}-*.json"))):
        size = int(re.search(r"-(\d+)\.json$", path).group(1))
        g = gbench_medians(path)
        emit(f"## Lookup dialog over the article view ({title}, {size:,} articles)")
        emit("")
        emit("The limit beside each figure: its raw query, plus the same widgets painting the same rows from "
             "memory with Qt's own item painting.")
        emit("")
        emit("| figure | dialog | raw query for the first page | ratio | goal ≤ 2 × | limit | ratio to it |")
        emit("|---|---|---|---|---|---|---|")
        raw = g["RawFirstPage"][0]
        floor = g["DialogFloor"][0] if "DialogFloor" in g else None
        for name, label in (("LookupOpen", "rows on screen"),
                            ("LookupFirstOpen", "rows on screen, the table's first lookup in the session")):
            if name not in g:
                continue
            t = g[name][0]
            limit = f"{secs(raw + floor)} | {t / (raw + floor):.2f} ×" if floor else "— | —"
            emit(f"| {label} | {secs(t)} | {secs(raw)} | {t / raw:.1f} × | {verdict(t / raw <= 2)} | {limit} |")
        if floor:
            emit(f"| the same widgets with the rows in memory (no database) | {secs(floor)} | {secs(raw)} | "
                 f"{floor / raw:.1f} × | | | |")
        key_t, kc = g["LookupKeystroke"]
        raw_s = g["RawSearchFirstPage"][0]
        after = kc["after_pause_s"]
        key_floor = g["KeystrokeFloor"][0] if "KeystrokeFloor" in g else None
        key_limit = (f"{secs(raw_s + key_floor)} | {after / (raw_s + key_floor):.2f} ×" if key_floor
                     else "— | —")
        emit(f"| search keystroke to its rows on screen, after the 250 ms typing pause | {secs(after)} | "
             f"{secs(raw_s)} | {after / raw_s:.1f} × | {verdict(after / raw_s <= 2)} | {key_limit} |")
        if key_floor:
            emit(f"| the same widgets taking the search's rows from memory (no database) | {secs(key_floor)} | "
                 f"{secs(raw_s)} | {key_floor / raw_s:.1f} × | | | |")
        emit(f"| the same with the pause | {secs(key_t)} | {secs(raw_s)} | {key_t / raw_s:.0f} × | | | |")
        emit("")

unavailable = os.path.join(results, "pg-unavailable.txt")
if os.path.exists(unavailable):
    emit(open(unavailable, encoding="utf-8").read().strip())
    emit("")

print("\n".join(lines))
