#!/usr/bin/env python3
"""The background jobs' figures of a benchmark run as a Markdown table, one row per database and size.

    jobs_table.py RESULTS_DIR

Reads RESULTS_DIR/jobs-<database>-<articles>.txt, lines of "<figure> <value>" that bench_jobs and the
whole-process preview runs write, and prints each figure's median beside its goal.
"""
import pathlib
import re
import statistics
import sys


def median(values):
    return statistics.median(values) if values else None


def ms(value):
    if value is None:
        return "—"
    return f"{value:.1f} ms" if value < 1000 else f"{value / 1000:.2f} s"


def verdict(value, goal):
    if value is None:
        return "—"
    return "met" if value < goal else "**missed**"


def main():
    results = pathlib.Path(sys.argv[1])
    rows = []
    for path in results.glob("jobs-*-*.txt"):
        m = re.fullmatch(r"jobs-(\w+)-(\d+)\.txt", path.name)
        if not m:
            continue
        figures = {}
        for line in path.read_text().splitlines():
            parts = line.split()
            if len(parts) == 2:
                try:
                    figures.setdefault(parts[0], []).append(float(parts[1]))
                except ValueError:
                    pass
        rows.append((m.group(1), int(m.group(2)), {k: median(v) for k, v in figures.items()},
                     {k: len(v) for k, v in figures.items()}))
    rows.sort(key=lambda r: (r[0] != "sqlite", r[1]))
    names = {"sqlite": "SQLite", "pg": "PostgreSQL"}
    print("| database | articles | cancel during execute() | goal ≤ 100 ms | page 1 on screen | goal < 100 ms "
          "| total, counted beside the rows | total, from the last page | count pass before a PDF's page 1 "
          "| preview peak memory | end of the program | goal < 200 ms |")
    print("|" + "---|" * 12)
    for db, size, f, n in rows:
        peak = f.get("preview-peak-kb")
        print(f"| {names.get(db, db)} | {size:,} | {ms(f.get('cancel'))} | {verdict(f.get('cancel'), 100)} "
              f"| {ms(f.get('page1'))} | {verdict(f.get('page1'), 100)} | {ms(f.get('total-beside'))} "
              f"| {ms(f.get('total-at-end'))} | {ms(f.get('count-pass'))} "
              f"| {'—' if peak is None else f'{peak / 1024:.0f} MB'} | {ms(f.get('end'))} "
              f"| {verdict(f.get('end'), 200) if 'end' in f else '—'} |")
    runs = sorted({c for _, _, _, n in rows for c in n.values()})
    print()
    print(f"Medians of {', '.join(map(str, runs))} runs per figure.")


if __name__ == "__main__":
    main()
