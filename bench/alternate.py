#!/usr/bin/env python3
"""Times two commands as whole processes, alternating them (A B A B ...) so that a drift of the machine's speed
weighs on both alike, and writes each run's wall time and the pair-by-pair ratios A/B as JSON.

  alternate.py --runs N [--warmup W] --out FILE NAME_A 'COMMAND A' NAME_B 'COMMAND B'

The commands are split as a shell splits words and run without a shell; their output is thrown away.
"""
import argparse
import json
import shlex
import statistics
import subprocess
import time


def run(argv):
    start = time.perf_counter()
    subprocess.run(argv, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL, check=True)
    return time.perf_counter() - start


def main():
    p = argparse.ArgumentParser()
    p.add_argument("--runs", type=int, required=True)
    p.add_argument("--warmup", type=int, default=3)
    p.add_argument("--out", required=True)
    p.add_argument("name_a")
    p.add_argument("command_a")
    p.add_argument("name_b")
    p.add_argument("command_b")
    a = p.parse_args()
    commands = [(a.name_a, shlex.split(a.command_a)), (a.name_b, shlex.split(a.command_b))]
    for _ in range(a.warmup):
        for _, argv in commands:
            run(argv)
    times = {name: [] for name, _ in commands}
    for _ in range(a.runs):
        for name, argv in commands:
            times[name].append(run(argv))
    ratios = [x / y for x, y in zip(times[a.name_a], times[a.name_b])]
    results = [{"command": name, "times": t, "median": statistics.median(t)} for name, t in times.items()]
    with open(a.out, "w", encoding="utf-8") as out:
        json.dump({"results": results, "pair_ratios": ratios, "pair_ratio_median": statistics.median(ratios)}, out)


if __name__ == "__main__":
    main()
