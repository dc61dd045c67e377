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

def load_of(tag, size, section="report"):
    """The 1-minute load average at the section's start and end, as "a–b"."""
    path = os.path.join(results, "load.txt")
    if not os.path.exists(path):
        return "—"
    ones = [float(line.split()[-4]) for line in open(path, encoding="utf-8")
            if line.startswith(f"{section} {tag} {size} " if size != "" else f"{tag} ")]
    return f"{min(ones):.1f}–{max(ones):.1f}" if ones else "—"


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
         "alternating; the ratio is the median of the pairs' ratios. On the smallest demo database; load average "
         f"{load_of('startup', '').replace('—', 'not recorded')} at its start and end.")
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


def goal_of(size):
    """The goal against the driver's limit: 1.5 × from 100,000 articles, 2 × below (the program's start left
    out, which the in-process figures never hold)."""
    return 1.5 if size >= 100000 else 2.0


for tag, title in (("sqlite", "SQLite"), ("pg", "PostgreSQL")):
    sizes = sizes_of(f"report-{tag}")
    if not sizes:
        continue
    emit(f"## Report to PDF ({title})")
    emit("")
    emit("Against the driver's limit, the goal's reference: the runner's own statement for the request (its "
         "plan's columns, WHERE with the same parameters, ORDER BY `UPPER(IdArticulo), IdArticulo`), executed "
         "through the same driver and fetched into 1,024-row arrays of bound columns with nothing done with the "
         "rows (bench/Floor.cpp). In one process (Google Benchmark, repetitions interleaved at random): the "
         "runner from PrintReport to the PDF in place, the limit from its connection to its last fetch; neither "
         "holds the program's start. The load average is the machine's (1 minute, 15 cores shared with other "
         "engineers' builds) at the series' start and end. The text-bound request adds `IdArticulo >= 'A'` "
         "(every article still).")
    emit("")
    emit("| articles | report | request | pages | driver limit | runner | ratio | goal | | load |")
    emit("|---|---|---|---|---|---|---|---|---|---|")
    procs = []
    for size in sizes:
        gpath = os.path.join(results, f"report-{tag}-{size}.json")
        g = gbench_medians(gpath) if os.path.exists(gpath) else {}
        p = proc_medians(os.path.join(results, f"proc-{tag}-{size}.txt"))
        for arg, bound, label, report, request in REQUESTS:
            key = f"kind:{arg}/bound:{bound}"
            runner, rc = g.get(f"RunnerPdf/{key}", (None, {}))
            fetch, fc = g.get(f"FetchOnly/{key}", (None, {}))
            floor, _ = g.get(f"FloorPdf/{key}", (None, {}))
            procs.append((size, label, report, request, p, floor, runner))
            if not runner or not fetch:
                continue
            pages = rc.get("pages") or pdf_pages(tag, size, report)
            r = runner / fetch
            emit("| " + " | ".join([
                f"{size:,}", report, request, f"{pages:.0f}" if pages else "—", secs(fetch), secs(runner),
                f"{r:.2f} ×", f"≤ {goal_of(size)} ×", verdict(r <= goal_of(size)), load_of(tag, size)]) + " |")
    emit("")
    emit("Whole processes, from the process's start to its end, with the peak resident memory of each "
         "(`/usr/bin/time`, the kernel's high-water mark of the whole process): the runner in a small harness "
         "(bench_report_proc), the driver's limit as a process of its own (which also asks the catalogue for "
         "the plan, as the runner does), the real program (bench_program: the program itself, driven through "
         "its window on a virtual X server to the PDF in the user's reports folder, or to the preview's last "
         "page), and the named peer: a plain single-threaded QPdfWriter program reading the same statement, "
         "counting first and drawing the same page as the runner with QPainter (see the named peers' table, "
         "which checks its text against the runner's).")
    emit("")
    emit("| articles | report | request | driver process | runner process | ratio | real program to PDF | "
         "ratio | its peak | real program, preview | its peak | QPdfWriter peer | runner ÷ peer | in one "
         "process: peer | runner ÷ peer |")
    emit("|---|---|---|---|---|---|---|---|---|---|---|---|---|---|---|")
    for size, label, report, request, p, floor, runner in procs:
        rp, xp, fp = p.get(f"runner-pdf-{label}"), p.get(f"fetch-only-{label}"), p.get(f"floor-pdf-{label}")
        pp, pv = p.get(f"program-pdf-{label}"), p.get(f"program-preview-{label}")
        if not rp:
            continue
        emit("| " + " | ".join([
            f"{size:,}", report, request, secs(xp[0]) if xp else "—", secs(rp[0]),
            ratio(rp[0], xp[0] if xp else None), secs(pp[0]) if pp else "—",
            ratio(pp[0] if pp else None, xp[0] if xp else None), mb(pp[1]) if pp else "—",
            secs(pv[0]) if pv else "—", mb(pv[1]) if pv else "—", secs(fp[0]) if fp else "—",
            ratio(rp[0], fp[0] if fp else None), secs(floor) if floor else "—",
            ratio(runner, floor)]) + " |")
    emit("")

    two = []
    for size in sizes:
        p = proc_medians(os.path.join(results, f"proc-{tag}-{size}.txt"))
        for kind, label in (("control", "control sheet"), ("valued", "valued report")):
            rp, xp = p.get(f"two-cores-runner-pdf-{kind}"), p.get(f"two-cores-fetch-only-{kind}")
            size_bytes = p.get(f"pdf-bytes-{kind}")
            if rp and xp:
                r = rp[0] / xp[0]
                two.append(f"| {size:,} | {label} | {secs(xp[0])} | {secs(rp[0])} | {r:.2f} × | ≤ 2.5 × | "
                           f"{verdict(r <= 2.5)} | {size_bytes[0] / 1e6:.1f} MB | {load_of(tag, size)} |")
    if two:
        emit("On two processors (`taskset -c 0,1`), whole processes: the driver's limit and the runner, with the "
             "PDF's size (libdeflate at the writer's level, 1).")
        emit("")
        emit("| articles | report | driver process | runner process | ratio | goal | | PDF | load |")
        emit("|---|---|---|---|---|---|---|---|---|")
        for r in two:
            emit(r)
        emit("")

    if tag == "sqlite":
        office_rows = []
        for size in sizes:
            p = proc_medians(os.path.join(results, f"proc-{tag}-{size}.txt"))
            for kind, label in (("control", "control sheet"), ("valued", "valued report")):
                rp, office = p.get(f"runner-pdf-{kind}"), p.get(f"office-{kind}")
                if rp and office:
                    office_rows.append(f"| {size:,} | {label} | {secs(rp[0])} | {secs(office[0])} ({office[2]} "
                                       f"run{'s' if office[2] > 1 else ''}) | {ratio(rp[0], office[0])} |")
        if office_rows:
            emit("The named peer LibreOffice: headless, turning the same rows (the peer's cells, as CSV) into a "
                 "PDF of its own layout (whole processes; it does not read the database):")
            emit("")
            emit("| articles | report | runner process | LibreOffice | ratio |")
            emit("|---|---|---|---|---|")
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
             "the time to the same page 1 laid out in the report-to-PDF run (both in one process; the PDF's page 1 goes to the writer once its count is in). Peak memory: the whole process showing the preview until its last page is in, against "
             "the same report written to PDF.")
        emit("")
        emit("| articles | report | request | preview page 1 | PDF page 1 | ratio | goal < 100 ms | preview peak | "
             "PDF peak | ratio |")
        emit("|---|---|---|---|---|---|---|---|---|---|")
        for r in rows:
            emit(r)
        emit("")

# ---- the named peers
PEER_REQUESTS = [("control", "control sheet", "default"), ("control--bound", "control sheet", "text bound"),
                 ("valued", "valued report", "default")]
PEERS = [("floor", "qpdfwriter", "QPdfWriter"), ("cairo", "cairo", "pycairo"), ("reportlab", "reportlab",
                                                                                 "reportlab")]


def peer_texts(tag, size):
    """(request, peer) -> "same" (with the lines elided a character apart) or "**differs**", from the run's
    check of each peer's PDF against the runner's."""
    out = {}
    path = os.path.join(results, f"peer-text-{tag}-{size}.txt")
    if os.path.exists(path):
        for line in open(path, encoding="utf-8"):
            parts = line.split(maxsplit=2)
            if len(parts) == 3:
                found = re.search(r": (\d+) lines, (\d+) of them", parts[2])
                out[(parts[0], parts[1])] = (f"same ({found.group(2)} cut apart)" if found else "**differs**")
    return out


for tag, title in (("sqlite", "SQLite"), ("pg", "PostgreSQL")):
    paths = sorted(glob.glob(os.path.join(results, f"peers-{tag}-*.txt")),
                   key=lambda p: int(re.search(r"-(\d+)\.txt$", p).group(1)))
    if not paths:
        continue
    emit(f"## Named peers: the same page ({title})")
    emit("")
    emit("Peers, not floors: plain single-threaded programs that read the runner's exact statement through the "
         "same ODBC driver, count the rows first with its count statement and draw the same page: company, "
         "date, title, sort caption, \"Página n de N\", criteria, column captions and rules, the rows with texts "
         "elided to their column and figures in their unit's format, the blank column's line, the total with "
         "its number of articles and a line per unit, the footer, the pages broken where the runner breaks "
         "them. The QPdfWriter peer (bench/Floor.cpp) draws with QPainter; the Python peers (bench/pdf_peer.py, "
         "Debian's pycairo and reportlab, reading the rows with pyodbc) read the runner's plan from a file made "
         "before the runs. Whole processes, from the process's start to the file closed, with their peak "
         "resident memory (`/usr/bin/time`), one after the other in each repetition. \"Text\": the peer's PDF "
         "read back with pdftotext against the runner's, every page (bench/peer_text.py; \"cut apart\" counts "
         "the lines where a text elided to its column ends a character earlier or later, the peers measuring "
         "text without the runner's pair kerning). Load: the 1-minute load average at the series' start and "
         "end.")
    emit("")
    emit("| articles | report | request | pages | runner | " +
         " | ".join(f"{name} peer | runner ÷ peer | text" for _, _, name in PEERS) + " | load |")
    emit("|---|---|---|---|---|" + "---|---|---|" * len(PEERS) + "---|")
    for path in paths:
        size = int(re.search(r"-(\d+)\.txt$", path).group(1))
        p = proc_medians(path)
        texts = peer_texts(tag, size)
        for request, report, asked in PEER_REQUESTS:
            runner = p.get(f"runner-pdf-{request}")
            if not runner:
                continue
            pdf = os.path.join(os.path.dirname(results.rstrip("/")), f"peers-{tag}-{size}",
                               f"runner-{request}.pdf")
            try:
                info = subprocess.run(["pdfinfo", pdf], capture_output=True, text=True).stdout
                pages = re.search(r"^Pages:\s+(\d+)", info, re.M).group(1)
            except (OSError, AttributeError):
                pages = "—"
            cells = [f"{size:,}", report, asked, pages, f"{secs(runner[0])} ({mb(runner[1])})"]
            for label, check, _ in PEERS:
                peer = p.get(f"{label}-pdf-{request}")
                cells += [f"{secs(peer[0])} ({mb(peer[1])})" if peer else "—",
                          ratio(runner[0], peer[0] if peer else None), texts.get((request, check), "—")]
            cells.append(load_of(tag, size, "peers"))
            emit("| " + " | ".join(cells) + " |")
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
