#!/usr/bin/python3
"""Whether a peer's PDF holds the same text as the runner's for the same request: the same pages, header
texts, rows, totals and page numbers, read back with pdftotext.

    peer_text.py RUNNER.pdf PEER.pdf [--pages N]

--pages N compares the first N pages and the last one (default: every page). The printed date is masked, any
run of spaces reads as one and blank lines are skipped (pdftotext spaces a line by where its glyphs fall). A
text elided to its column may end one character earlier or later in the peer, whose widths are its drawing
library's own: two lines whose only difference is where a text was cut before its "…", with what follows
the "…" the same, count as the same and are told apart in the summary. Exits 1 when the texts differ.
"""

import re
import subprocess
import sys

ELLIPSIS = "\u2026"


def page_count(pdf):
    info = subprocess.run(["pdfinfo", pdf], check=True, capture_output=True, text=True).stdout
    return int(re.search(r"^Pages:\s+(\d+)", info, re.M).group(1))


def text_lines(pdf, first, last):
    out = subprocess.run(["pdftotext", "-layout", "-f", str(first), "-l", str(last), pdf, "-"], check=True,
                         capture_output=True, text=True).stdout
    lines = []
    for line in out.splitlines():
        line = re.sub(r"\d{2}/\d{2}/\d{4} \d{2}:\d{2}", "DD/MM/AAAA HH:MM", line)
        line = re.sub(r" +", " ", line).strip()
        if line:
            lines.append(line)
    return lines


def cut_apart(a, b):
    """Whether a and b differ only in where an elided text was cut: the same up to the shorter cut, the
    same after the "…"."""
    if ELLIPSIS not in a and ELLIPSIS not in b:
        return False
    cut_a, cut_b = a.find(ELLIPSIS), b.find(ELLIPSIS)
    if cut_a < 0:
        a, b, cut_a, cut_b = b, a, cut_b, cut_a
    head, tail = a[:cut_a], a[cut_a + 1:]
    if cut_b < 0:  # only a is elided: b holds the whole text and what follows it
        return b.startswith(head) and b.endswith(tail)
    other_head, other_tail = b[:cut_b], b[cut_b + 1:]
    return tail == other_tail and (head.startswith(other_head) or other_head.startswith(head))


def main():
    args = sys.argv[1:]
    pages = None
    if "--pages" in args:
        i = args.index("--pages")
        pages = int(args[i + 1])
        del args[i:i + 2]
    if len(args) != 2:
        print("usage: peer_text.py RUNNER.pdf PEER.pdf [--pages N]", file=sys.stderr)
        return 2
    runner, peer = args
    count, peer_count = page_count(runner), page_count(peer)
    if count != peer_count:
        print(f"{peer}: {peer_count} pages, the runner's {count}")
        return 1
    ranges = [(1, count)]
    if pages and pages + 1 < count:
        ranges = [(1, pages), (count, count)]
    same = cut = 0
    differ = []
    for first, last in ranges:
        a, b = text_lines(runner, first, last), text_lines(peer, first, last)
        if len(a) != len(b):
            differ.append(f"pages {first}-{last}: {len(a)} lines in the runner's, {len(b)} in the peer's")
        for x, y in zip(a, b):
            if x == y:
                same += 1
            elif cut_apart(x, y):
                cut += 1
            else:
                differ.append(f"runner: {x}\npeer:   {y}")
    shown = "every page" if len(ranges) == 1 else f"pages 1-{pages} and {count}"
    if differ:
        print(f"{peer}: differs from the runner's ({shown}):")
        for d in differ[:20]:
            print(d)
        if len(differ) > 20:
            print(f"... and {len(differ) - 20} more")
        return 1
    print(f"{peer}: the runner's text on {shown} of {count}: {same + cut} lines, {cut} of them with a text "
          f"elided a character apart")
    return 0


if __name__ == "__main__":
    sys.exit(main())
