#!/usr/bin/python3
"""A named peer of the report runner: a plain single-threaded Python program that reads the runner's own
statement through the same ODBC driver (pyodbc) and draws the same page with pycairo or reportlab.

    pdf_peer.py cairo|reportlab PLAN.json OUT.pdf

PLAN.json is the runner's plan for the request (bench_report_proc plan KIND PLAN.json): the statements and
their parameters, what each column prints and how it writes its figures, the page's texts, columns, heights
and fonts. The data source is BENCH_DSN (default STOCK), found through ODBCINI as the runner finds it.

It draws what the runner's page holds: company and date, title, sort caption and "Página n de N" (the rows
counted first, as the runner counts them), the criteria, the column captions and rules, the rows with their
texts elided to their column and their figures in the unit's format, the blank column's line, the total with
its number of articles and a line per unit under it, the footer. The total keeps the last rows with it on its
page as the runner's does. Where it is simpler than the runner: a figure wider than its column takes the room
to its left (the runner also looks right and, with no room at all, sets it narrower); text widths are the
drawing library's own; control characters are drawn as they come. A report grouped by a field is refused: the
benchmark's requests have no groups. Prints the number of pages.
"""

import json
import os
import sys

import pyodbc

BLOCK_ROWS = 1024
ELLIPSIS = "\u2026"


# ---- figures, as the runner writes them


def rounded(value, decimals):
    """The exact binary value of a float in units of 10^-decimals, rounded half away from zero."""
    numerator, denominator = value.as_integer_ratio()
    scaled = abs(numerator) * 10**decimals * 2 + denominator
    units = scaled // (2 * denominator)
    return -units if numerator < 0 else units


def written(units, decimals, group, point):
    """A number of units of 10^-decimals as the locale writes it: 1.234.567,50."""
    sign = "-" if units < 0 else ""
    digits = str(abs(units)).rjust(decimals + 1, "0")
    whole, fraction = digits[: len(digits) - decimals], digits[len(digits) - decimals :]
    whole = f"{int(whole):,}".replace(",", group)
    return sign + whole + (point + fraction if decimals else "")


def exact_with(value, decimals):
    scaled = value * 10.0**decimals
    return abs(scaled - round(scaled)) < 1e-6


def unit_of(value):
    """A unit as the totals tell units apart: padding and a null are no unit of their own."""
    if value is None:
        return ""
    return text_of(value).strip()


def text_of(value):
    if value is None:
        return ""
    if isinstance(value, (bytes, bytearray)):
        return bytes(value).decode("utf-8", "replace")  # a text the runner selects as its bytes
    if isinstance(value, float):
        return str(int(value)) if value.is_integer() else repr(value)
    return str(value)


class Figures:
    """How the plan's columns write their figures, and the sums of the totalled ones (in billionths, exact)."""

    def __init__(self, plan):
        self.columns = plan["columns"]
        self.group, self.point = plan["group_separator"], plan["decimal_point"]
        self.total_unit_source = plan["total_unit_source"]

    def decimals(self, column, unit, exact):
        shown = column["unit_decimals"].get(unit.lower())
        return shown if shown is not None and exact(shown) else column["decimals"]

    def figure(self, column, value, unit):
        decimals = self.decimals(column, unit, lambda d: exact_with(value, d))
        return written(rounded(value, decimals), decimals, self.group, self.point)

    def sum_text(self, column, billionths, unit):
        decimals = self.decimals(column, unit, lambda d: billionths % 10 ** (9 - d) == 0)
        step = 10 ** (9 - decimals)
        units = (abs(billionths) * 2 + step) // (2 * step)
        return written(-units if billionths < 0 else units, decimals, self.group, self.point)

    def cells(self, values, sums, sums_by_unit):
        """A row's printed cells; adds its figures to the sums."""
        numbers = [0.0] * len(self.columns)
        cells = []
        total_unit = None
        if self.total_unit_source >= 0:
            total_unit = unit_of(values[self.total_unit_source])
            if total_unit not in sums_by_unit:
                sums_by_unit[total_unit] = [0] * len(self.columns)
        for i, c in enumerate(self.columns):
            kind = c["kind"]
            if kind == "blank":
                cells.append("")
                continue
            if kind == "product":
                numbers[i] = numbers[c["left"]] * numbers[c["right"]] * c["factor"]
                value = numbers[i]
            else:
                value = values[c["source"]]
                if c["format"] != "text":
                    numbers[i] = float(value or 0) * c["factor"]
            unit = unit_of(values[c["unit_source"]]) if c["unit_source"] >= 0 else ""
            if value is None:
                cells.append("")
            elif c["format"] == "text":
                cells.append(text_of(value))
            else:
                cells.append(self.figure(c, numbers[i], unit))
            if c["total"]:
                target = sums_by_unit[total_unit] if total_unit is not None and c["unit_source"] >= 0 else sums
                target[i] += rounded(numbers[i], 9)
        return cells


# ---- pages, broken where the runner breaks them


def page_plan(plan, rows, units):
    """The rows on each page and the page the total goes on, from the count alone, as the runner's paginator
    breaks them: full pages of rows; the end (the total, and a line per unit when the rows count in several)
    takes the last two rows with it to a page of its own when it does not fit, and a last page with one row
    takes one more from the page before when there is room."""
    m = plan["metrics"]
    body = plan["frame"]["page_height"] - 2 * m["margin"] - m["header_height"] - m["footer_height"]
    row = m["row_height"]
    if rows == 0:
        return [0], 0
    per_page, used = 1, row
    while used + row <= body:
        used += row
        per_page += 1
    pages = [per_page] * (rows // per_page)
    if rows % per_page:
        pages.append(rows % per_page)
    closing = 0.0
    if plan["total_label"]:
        closing = m["total_height"] + (units * row if units > 1 else 0)
    used = 0.0
    for _ in range(pages[-1]):  # added up row by row, as the paginator does
        used += row
    if used + closing <= body:
        if len(pages) > 1 and pages[-1] == 1 and row <= body - used - closing:
            pages[-2] -= 1
            pages[-1] += 1
    elif pages[-1] > 2:
        pages[-1] -= 2
        pages.append(2)
    elif plan["total_label"]:
        pages.append(0)  # the total alone
    return pages, len(pages) - 1


# ---- drawing


class CairoPdf:
    def __init__(self, path, width, height, styles):
        import cairo

        self.cairo = cairo
        self.surface = cairo.PDFSurface(path, width, height)
        self.ctx = cairo.Context(self.surface)
        self.styles = styles
        self.faces = {}
        options = cairo.FontOptions()  # widths at the font's design metrics, as on paper
        options.set_hint_metrics(cairo.HINT_METRICS_OFF)
        options.set_hint_style(cairo.HINT_STYLE_NONE)
        for name, s in styles.items():
            weight = cairo.FONT_WEIGHT_BOLD if s["bold"] else cairo.FONT_WEIGHT_NORMAL
            face = cairo.ToyFontFace("DejaVu Sans", cairo.FONT_SLANT_NORMAL, weight)
            matrix = cairo.Matrix(xx=s["size"], yy=s["size"])
            self.faces[name] = cairo.ScaledFont(face, matrix, cairo.Matrix(), options)
        self.current = None

    def width(self, style, text):
        return self.faces[style].text_extents(text).x_advance

    def text(self, style, x, baseline, text):
        if self.current != style:
            self.ctx.set_scaled_font(self.faces[style])
            self.current = style
        self.ctx.move_to(x, baseline)
        self.ctx.show_text(text)

    def rules(self, lines):
        ctx = self.ctx
        ctx.set_line_width(1)
        ctx.set_line_cap(self.cairo.LINE_CAP_SQUARE)
        for x1, y1, x2, y2 in lines:
            ctx.move_to(x1, y1)
            ctx.line_to(x2, y2)
        ctx.stroke()

    def next_page(self):
        self.ctx.show_page()

    def close(self):
        self.surface.finish()


class ReportlabPdf:
    FONTS = {False: ("DejaVuSans", "DejaVuSans.ttf"), True: ("DejaVuSans-Bold", "DejaVuSans-Bold.ttf")}

    def __init__(self, path, width, height, styles):
        from reportlab.pdfbase import pdfmetrics
        from reportlab.pdfbase.ttfonts import TTFont
        from reportlab.pdfgen import canvas

        for name, file in self.FONTS.values():
            pdfmetrics.registerFont(TTFont(name, "/usr/share/fonts/truetype/dejavu/" + file))
        self.string_width = pdfmetrics.stringWidth
        self.canvas = canvas.Canvas(path, pagesize=(width, height), pageCompression=1)
        self.height = height
        self.styles = {k: (self.FONTS[s["bold"]][0], s["size"]) for k, s in styles.items()}
        self.current = None

    def width(self, style, text):
        name, size = self.styles[style]
        return self.string_width(text, name, size)

    def text(self, style, x, baseline, text):
        if self.current != style:
            self.canvas.setFont(*self.styles[style])
            self.current = style
        self.canvas.drawString(x, self.height - baseline, text)

    def rules(self, lines):
        c = self.canvas
        c.setLineWidth(1)
        c.setLineCap(2)
        c.lines([(x1, self.height - y1, x2, self.height - y2) for x1, y1, x2, y2 in lines])

    def next_page(self):
        self.canvas.showPage()
        self.current = None

    def close(self):
        self.canvas.save()


class Page:
    """Draws one report's pages on a PDF back-end, in the runner's places."""

    def __init__(self, plan, pdf):
        self.plan, self.pdf = plan, pdf
        self.frame, self.m, self.styles = plan["frame"], plan["metrics"], plan["styles"]
        self.left = self.m["margin"]
        self.width = self.frame["page_width"] - 2 * self.left
        self.x = [self.left]
        for c in self.frame["columns"]:
            self.x.append(self.x[-1] + c["width"])
        self.lines = []

    def text(self, style, box, align, text, elide=True):
        """A text in its box, vertically centred, elided with "…" when wider than the box's whole points."""
        x, top, w, h = box
        if not text:
            return
        width = self.pdf.width(style, text)
        if elide and width > int(w):
            room = int(w) - self.pdf.width(style, ELLIPSIS)
            while text and self.pdf.width(style, text) > room:
                text = text[:-1]
            text += ELLIPSIS
            width = self.pdf.width(style, text)
        if align == "right":
            x = x + w - width
        elif align == "center":
            x = x + (w - width) / 2
        s = self.styles[style]
        self.pdf.text(style, x, top + (h - s["height"]) / 2 + s["ascent"], text)

    def rule(self, x1, y1, x2, y2):
        self.lines.append((x1, y1, x2, y2))

    def header(self, number, total):
        f, m, left, width = self.frame, self.m, self.left, self.width
        page_text = f"Página {number} de {total}"
        y = m["margin"]
        self.text("company", (left, y, width * 0.7, 14), "left", f["company"])
        self.text("plain", (left + width * 0.7, y, width * 0.3, 14), "right", f["printed_at"])
        y += 16
        self.text("title", (left, y, width, 18), "center", f["title"])
        y += 20
        self.text("plain", (left, y, width * 0.7, 12), "left", f["sort_caption"])
        self.text("plain", (left + width * 0.7, y, width * 0.3, 12), "right", page_text)
        y += 13
        criteria = f["criteria_lines"]
        for i, line in enumerate(criteria):
            self.text("small", (left, y + i * m["criteria_line_height"], width, 11), "left", line)
        y += 13 + m["criteria_line_height"] * max(0, len(criteria) - 1)
        self.rule(left, y, left + width, y)
        y += 2
        for c, x in zip(f["columns"], self.x):
            self.text("bold", (x + 2, y, c["width"] - 4, 14), c["align"], c["caption"])
        y = m["margin"] + m["header_height"] - 2
        self.rule(left, y, left + width, y)
        footer_top = f["page_height"] - m["margin"] - m["footer_height"]
        self.rule(left, footer_top + 2, left + width, footer_top + 2)
        box_height = m["footer_height"] - 3
        self.text("small", (left, footer_top + 3, width * 0.8, box_height), "left", f["footer"])
        self.text("small", (left + width * 0.8, footer_top + 3, width * 0.2, box_height), "right", page_text)

    def cells(self, style, cells, top, height):
        """A line's cells in their columns: texts elided, figures whole (a wide one takes the room to its
        left)."""
        for c, x, cell in zip(self.frame["columns"], self.x, cells):
            self.text(style, (x + 2, top, c["width"] - 4, height), c["align"], cell, elide=not c["numeric"])

    def row(self, cells, top):
        h = self.m["row_height"]
        for c, x in zip(self.frame["columns"], self.x):
            if c["blank"]:
                self.rule(x + 4, top + h - 2, x + c["width"] - 4, top + h - 2)
        self.cells("plain", cells, top, h)

    def total(self, label, cells, top, after_rows):
        h = self.m["total_height"]
        for c, x in zip(self.frame["columns"], self.x):
            if c["total"] and after_rows:
                self.rule(x + 2, top + 1, x + c["width"] - 2, top + 1)
        self.text("bold", (self.left + 2, top + 2, self.width, h - 2), "left", label, elide=False)
        self.cells("bold", cells, top + 2, h - 2)

    def message(self, text, top):
        self.text("bold", (self.left, top, self.width, self.m["message_height"]), "center", text)

    def finish(self, last):
        self.pdf.rules(self.lines)
        self.lines = []
        if not last:
            self.pdf.next_page()


def articles(n, group):
    return "1 artículo" if n == 1 else f"{n:,} artículos".replace(",", group)


def total_lines(plan, figures, rows, sums, sums_by_unit):
    """The total and, when its rows count in several units, a line per unit: (label, cells) each."""
    columns = plan["columns"]
    in_units = [c["total"] and c["unit_source"] >= 0 for c in columns]
    shown = lambda unit: unit or "sin unidad"
    units = sorted(sums_by_unit)
    cells = []
    for i, c in enumerate(columns):
        if not c["total"]:
            cells.append("")
        elif not in_units[i] or not units:
            cells.append(figures.sum_text(c, sums[i], ""))
        elif len(units) == 1:
            cells.append(figures.sum_text(c, sums_by_unit[units[0]][i], units[0]))
        else:
            cells.append("")
    if len(units) == 1 and plan["unit_column"] >= 0:
        cells[plan["unit_column"]] = shown(units[0])
    lines = [(plan["total_label"] + ": " + articles(rows, figures.group), cells)]
    if len(units) > 1:
        for unit in units:
            unit_cells = [figures.sum_text(c, sums_by_unit[unit][i], unit) if in_units[i] else ""
                          for i, c in enumerate(columns)]
            label = ""
            if plan["unit_column"] >= 0:
                unit_cells[plan["unit_column"]] = shown(unit)
            else:
                label = shown(unit)
            lines.append((label, unit_cells))
    return lines


def main():
    if len(sys.argv) != 4 or sys.argv[1] not in ("cairo", "reportlab"):
        print("usage: pdf_peer.py cairo|reportlab PLAN.json OUT.pdf", file=sys.stderr)
        return 2
    backend, plan_path, out = sys.argv[1:]
    with open(plan_path, encoding="utf-8") as f:
        plan = json.load(f)
    if plan["groups"]:
        print("pdf_peer.py: a grouped report is not drawn by the peer", file=sys.stderr)
        return 2
    dsn = os.environ.get("BENCH_DSN") or "STOCK"
    connection = pyodbc.connect(f"DSN={dsn}; UID=; PWD=")
    parameters = plan["parameters"]

    # "de N" is on every page: the rows are counted first, by the runner's own count statement (a count per
    # unit when the report totals in units).
    keys = plan["count_keys"]
    rows, units = 0, set()
    for r in connection.execute(plan["count_sql"], *parameters).fetchall():
        rows += int(r[keys])
        if keys:
            units.add(unit_of(r[0]))
    pages, total_page = page_plan(plan, rows, len(units))

    frame, m = plan["frame"], plan["metrics"]
    Pdf = CairoPdf if backend == "cairo" else ReportlabPdf
    page = Page(plan, Pdf(out, frame["page_width"], frame["page_height"], plan["styles"]))
    figures = Figures(plan)
    sums, sums_by_unit = [0] * len(plan["columns"]), {}
    top = m["margin"] + m["header_height"]
    cursor = connection.execute(plan["sql"], *parameters)
    block, at = [], 0
    for number, on_page in enumerate(pages, 1):
        page.header(number, len(pages))
        y = top
        for _ in range(on_page):
            if at == len(block):
                block, at = cursor.fetchmany(BLOCK_ROWS), 0
                if not block:
                    raise RuntimeError("the rows ended before their count")
            page.row(figures.cells(block[at], sums, sums_by_unit), y)
            at += 1
            y += m["row_height"]
        if number - 1 == total_page:
            if rows == 0:
                page.message(plan["empty_text"], y)
            elif plan["total_label"]:
                for i, (label, cells) in enumerate(total_lines(plan, figures, rows, sums, sums_by_unit)):
                    if i == 0:
                        page.total(label, cells, y, on_page > 0)
                        y += m["total_height"]
                    else:
                        page.cells("bold", cells, y + 2, m["row_height"] - 2)
                        if label:
                            page.text("bold", (page.left + 2, y + 2, page.width, m["row_height"] - 2), "left",
                                      label, elide=False)
                        y += m["row_height"]
        page.finish(number == len(pages))
    if at < len(block) or cursor.fetchone() is not None:
        raise RuntimeError("more rows than their count")
    page.pdf.close()
    print(f"{len(pages)} pages")
    return 0


if __name__ == "__main__":
    sys.exit(main())
