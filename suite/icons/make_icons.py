#!/usr/bin/env python3
"""Draws the program's icon set: one SVG per module of the suite, written beside this script.

Every icon is a rounded tile in its group's colour with a white pictogram on a 32-unit grid. The pictograms'
own lines are at least 2 units wide so that they stay legible at 16 px; thinner lines only cut details into
them. Run it again after changing a drawing; the SVG files are committed so that the build needs no Python.
"""

import math
import pathlib

WHITE = "#FFFFFF"
ACCENT = "#FFD166"

# One colour per group of modules.
PEOPLE = "#2F6DB5"
MONEY = "#2E8B57"
STOCK = "#D35400"
TRADE = "#A0700F"
LOGISTICS = "#138D75"
ANALYSIS = "#7D3C98"
TAXES = "#C0392B"
OFFICE = "#B5265E"
SYSTEM = "#546E7A"
BRAND = "#1D3557"


def fmt(v):
    return f"{v:.2f}".rstrip("0").rstrip(".")


def attrs(**kw):
    return " ".join(f'{k.replace("_", "-")}="{v}"' for k, v in kw.items())


def fill(d, color=WHITE, **kw):
    return f'<path d="{d}" {attrs(fill=color, **kw)}/>'


def stroke(d, width=2.5, color=WHITE):
    return (f'<path d="{d}" {attrs(fill="none", stroke=color, stroke_width=fmt(width))} '
            'stroke-linecap="round" stroke-linejoin="round"/>')


def rect(x, y, w, h, r=0, color=WHITE, **kw):
    return f'<rect {attrs(x=fmt(x), y=fmt(y), width=fmt(w), height=fmt(h), rx=fmt(r), fill=color, **kw)}/>'


def circle(cx, cy, r, color=WHITE, **kw):
    return f'<circle {attrs(cx=fmt(cx), cy=fmt(cy), r=fmt(r), fill=color, **kw)}/>'


def ring(cx, cy, r, width=2.5, color=WHITE):
    return circle(cx, cy, r, color="none", stroke=color, stroke_width=fmt(width))


def polygon(points, color=WHITE, **kw):
    pts = " ".join(f"{fmt(x)},{fmt(y)}" for x, y in points)
    return f'<polygon {attrs(points=pts, fill=color, **kw)}/>'


# Pieces shared by several pictograms. `t` is the tile colour, used to cut details into white shapes.

def person(cx, top, size, t, outline=False):
    head = circle(cx, top + 0.45 * size, 0.4 * size)
    b = top + 2 * size
    body = fill(f"M{fmt(cx - 0.75 * size)} {fmt(b)} A{fmt(0.75 * size)} {fmt(0.72 * size)} 0 0 1 "
                f"{fmt(cx + 0.75 * size)} {fmt(b)} Z")
    if outline:
        # A tile-coloured outline separates a person standing in front of another.
        head = circle(cx, top + 0.45 * size, 0.4 * size, stroke=t, stroke_width="1.5")
        body = fill(f"M{fmt(cx - 0.75 * size)} {fmt(b)} A{fmt(0.75 * size)} {fmt(0.72 * size)} 0 0 1 "
                    f"{fmt(cx + 0.75 * size)} {fmt(b)} Z", stroke=t, stroke_width="1.5")
    return body + head


def document(t, x=8, y=5, w=16, h=22, fold=5):
    return (fill(f"M{x} {y} H{x + w - fold} L{x + w} {y + fold} V{y + h} H{x} Z")
            + stroke(f"M{x + w - fold} {y} V{y + fold} H{x + w}", 1.3, t))


def lines(t, x1, x2, ys, width=2):
    return "".join(stroke(f"M{fmt(x1)} {fmt(y)} H{fmt(x2)}", width, t) for y in ys)


def percent(x, y, s, width, color=WHITE):
    """A percent sign in the box (x, y, s, s)."""
    r = s * 0.16
    return (ring(x + r + 0.5, y + r + 0.5, r, width, color)
            + ring(x + s - r - 0.5, y + s - r - 0.5, r, width, color)
            + stroke(f"M{fmt(x + s - 1)} {fmt(y + 1)} L{fmt(x + 1)} {fmt(y + s - 1)}", width, color))


def badge(t, sign):
    body = circle(23.5, 23.5, 6, color=ACCENT, stroke=t, stroke_width="1.5")
    bar = stroke("M20.5 23.5 H26.5", 2.2, t)
    if sign == "+":
        bar += stroke("M23.5 20.5 V26.5", 2.2, t)
    return body + bar


def gear(cx, cy, r_out, r_in, teeth):
    pts = []
    for i in range(teeth * 4):
        a = 2 * math.pi * i / (teeth * 4) - math.pi / 2
        r = r_out if i % 4 in (0, 1) else r_in
        pts.append((cx + r * math.cos(a), cy + r * math.sin(a)))
    return polygon(pts)


def rotated_rect(x1, y1, x2, y2, width, color=WHITE, **kw):
    dx, dy = x2 - x1, y2 - y1
    n = math.hypot(dx, dy)
    px, py = -dy / n * width / 2, dx / n * width / 2
    return polygon([(x1 + px, y1 + py), (x2 + px, y2 + py), (x2 - px, y2 - py), (x1 - px, y1 - py)], color, **kw)


def banknote(t, x, y, w, h):
    return rect(x, y, w, h, 1.5) + ring(x + w / 2, y + h / 2, min(w, h) * 0.25, 1.6, t)


# The pictograms, by icon name: (tile colour, function of the tile colour giving the SVG elements).

def iconzel(t):
    # The program's own mark: a box seen from above, its faces in the set's white and accent.
    return (polygon([(16, 4), (27, 10), (16, 16), (5, 10)])
            + polygon([(5, 10), (16, 16), (16, 28), (5, 22)], ACCENT)
            + polygon([(27, 10), (16, 16), (16, 28), (27, 22)], "#F4A261")
            + stroke("M10.5 7 L21.5 13 V18", 2, t))


ICONS = {
    "ICONZEL": (BRAND, iconzel),
    # People.
    "CLIENTES": (PEOPLE, lambda t: person(16, 6, 10, t)),
    "PERSONAL": (PEOPLE, lambda t: person(21, 5, 8.5, t) + person(13, 8, 9.5, t, outline=True)),
    "USUARIOS": (PEOPLE, lambda t: ring(16, 16, 10.5, 2.2) + circle(16, 13, 3.8)
                 + fill("M9.8 23.2 Q16 14.5 22.2 23.2 Q16 27.5 9.8 23.2 Z")),
    "VENDEDORES": (PEOPLE, lambda t: person(16, 6, 10, t)
                   + polygon([(16, 18.4), (14.4, 20.6), (16, 25.5), (17.6, 20.6)], t)),
    "PROVEEDORES": (PEOPLE, lambda t: person(11, 5, 8.5, t)
                    + rect(16.5, 14.5, 11, 11, 1, stroke=t, stroke_width="1.5")
                    + stroke("M22 14.5 V19", 1.8, t)),
    "CHOFERES": (PEOPLE, lambda t: ring(16, 16, 10, 2.8) + circle(16, 16, 3)
                 + stroke("M6.5 14.5 H25.5 M16 16 V25.5", 2.6)),
    "EMPRESAS": (PEOPLE, lambda t: rect(8.5, 4.5, 15, 23, 1)
                 + "".join(rect(x, y, 3, 3, 0.5, t) for x in (11.5, 17.5) for y in (8, 12.5, 17))
                 + rect(14.5, 21.5, 3, 6, 0.5, t)),
    "SUCURSALES": (PEOPLE, lambda t: fill("M3.5 17 L9.5 11.5 L15.5 17 V26 H3.5 Z")
                   + fill("M14 14 L21 7.5 L28 14 V26 H14 Z", stroke=t, stroke_width="1.5")
                   + rect(8, 20.5, 3, 5.5, 0.5, t) + rect(19.5, 19, 3.2, 7, 0.5, t)),
    # Money.
    "CAJA": (MONEY, lambda t: rect(18, 5, 8, 5.5, 1) + rect(20.8, 10, 2.4, 4.5)
             + fill("M6 14 H26 L27.5 26 H4.5 Z")
             + "".join(rect(x, 16.5, 2.6, 2.2, 0.4, t) for x in (8.5, 12.2, 15.9, 19.6))
             + stroke("M6.5 22 H25.5", 1.5, t)),
    "BANCOS": (MONEY, lambda t: fill("M4.5 12 L16 5 L27.5 12 Z")
               + "".join(rect(x, 13.5, 3, 8.5) for x in (7, 14.5, 22)) + rect(4.5, 23, 23, 3.5, 0.5)),
    "CHEQUES": (MONEY, lambda t: rect(3, 8.5, 26, 15, 1.5) + stroke("M6.5 13.5 H16", 1.6, t)
                + rect(20, 11.5, 6, 4, 0.8, color="none", stroke=t, stroke_width="1.4")
                + stroke("M15.5 19.5 Q17.5 16.5 19 19.5 T22.5 19.5 T26 19", 1.6, t)),
    "TESORERIA": (MONEY, lambda t: rect(5.5, 5.5, 21, 20, 2)
                  + rect(8, 8, 16, 15, 1, color="none", stroke=t, stroke_width="1.3")
                  + ring(16, 15.5, 4, 2, t) + stroke("M16 15.5 V12.5", 1.6, t)
                  + rect(8, 25.5, 3.5, 2.5, 0.5) + rect(20.5, 25.5, 3.5, 2.5, 0.5)),
    "CUENTAS": (MONEY, lambda t: fill("M15.3 9 C12 7 8 7 4.5 8 V24.5 C8 23.5 12 23.5 15.3 25.5 Z")
                + fill("M16.7 9 C20 7 24 7 27.5 8 V24.5 C24 23.5 20 23.5 16.7 25.5 Z")
                + lines(t, 7.5, 12.5, (12, 15.5, 19), 1.5) + lines(t, 19.5, 24.5, (12, 15.5, 19), 1.5)),
    "COBRANZAS": (MONEY, lambda t: banknote(t, 3, 14, 22, 12)
                  + stroke("M23.5 3.5 V11.5 M19.5 7.5 L23.5 11.5 L27.5 7.5", 2.6)),
    "PAGOS": (MONEY, lambda t: rect(3.5, 7.5, 25, 17, 2.5) + rect(3.5, 11.5, 25, 3.5, color=t)
              + rect(7, 18.5, 5.5, 3.2, 0.6, t) + stroke("M16 20 H24", 1.5, t)),
    # A person paid: the employee with a coin.
    "SUELDOS": (MONEY, lambda t: person(12, 5, 9.5, t)
                + circle(22.5, 21.5, 6.5, color=ACCENT, stroke=t, stroke_width="1.5")
                + stroke("M24.6 18.6 H21.7 A1.6 1.6 0 0 0 21.7 21.8 H23.3 A1.6 1.6 0 0 1 23.3 25 H20.4 "
                         "M22.5 16.8 V26.2", 1.5, t)),
    "COSTOS": (MONEY, lambda t: stroke("M16 7 V24 M11 25.5 H21 M6.5 10 H25.5", 2.4)
               + stroke("M6.5 10 L3.8 18 M6.5 10 L9.2 18 M25.5 10 L22.8 18 M25.5 10 L28.2 18", 1.4)
               + fill("M3 18 H10 A3.5 3.2 0 0 1 3 18 Z") + fill("M22 18 H29 A3.5 3.2 0 0 1 22 18 Z")),
    "CONTABILIDAD": (MONEY, lambda t: rect(8.5, 4.5, 15, 23, 2) + rect(11, 7.5, 10, 4.5, 0.6, t)
                     + "".join(rect(x, y, 2.6, 2.6, 0.4, t)
                               for x in (11, 14.7, 18.4) for y in (14.5, 18.5, 22.3))),
    # Stock.
    "STOCK": (STOCK, lambda t: "".join(rect(x, y, 10, 9.5, 1, stroke=t, stroke_width="1.3")
                                       + stroke(f"M{x + 5} {y} V{y + 3.5}", 1.6, t)
                                       for x, y in ((5, 17), (17, 17), (11, 6.5)))),
    "ARTICULOS": (STOCK, lambda t: polygon([(16, 5), (26.5, 10.5), (16, 16), (5.5, 10.5)], stroke=t,
                                           stroke_width="1.4", stroke_linejoin="round")
                  + polygon([(5.5, 10.5), (16, 16), (16, 27.5), (5.5, 22)], stroke=t, stroke_width="1.4",
                            stroke_linejoin="round")
                  + polygon([(26.5, 10.5), (16, 16), (16, 27.5), (26.5, 22)], stroke=t, stroke_width="1.4",
                            stroke_linejoin="round")
                  + stroke("M10.8 7.8 L21.3 13.3 V17.5", 1.6, t)),
    "RUBROS": (STOCK, lambda t: rect(6, 6, 9, 9, 1.5) + rect(17, 6, 9, 9, 1.5) + rect(6, 17, 9, 9, 1.5)
               + circle(21.5, 21.5, 4.8)),
    "DEPOSITOS": (STOCK, lambda t: fill("M4.5 13.5 L16 5.5 L27.5 13.5 V26.5 H4.5 Z")
                  + rect(9.5, 16, 13, 10.5, 0.5, t) + stroke("M9.5 19.5 H22.5 M9.5 23 H22.5", 1.3)),
    "INVENTARIO": (STOCK, lambda t: "".join(rect(x, 7, w, 18)
                                            for x, w in ((5, 2.2), (8.5, 1.2), (11, 3), (15.5, 1.2),
                                                         (18, 2.2), (21.5, 1.2), (24, 3)))),
    "PRODUCCION": (STOCK, lambda t: fill("M4.5 26.5 V15 L10 18.5 V15 L15.5 18.5 V15 L21 18.5 V6 H26.5 V26.5 Z")
                   + "".join(rect(x, 21, 2.8, 2.8, 0.4, t) for x in (8, 13.5, 19))),
    "MODELOS": (STOCK, lambda t: "".join(rect(x, y, 14, 16, 1.5, stroke=t, stroke_width="1.5")
                                         for x, y in ((12, 4), (8.5, 7.5), (5, 11)))
                + lines(t, 8, 15.5, (16, 19.5, 23), 1.5)),
    # Trade documents.
    "VENTAS": (TRADE, lambda t: fill("M5.5 6.5 H15.5 L26.5 17.5 L17.5 26.5 L5.5 15.5 Z", stroke=WHITE,
                                     stroke_width="1.5", stroke_linejoin="round")
               + circle(10.5, 11.5, 2.2, t)),
    "COMPRAS": (TRADE, lambda t: stroke("M3.5 6.5 H7.5 L11 20.5 H24", 2.4)
                + polygon([(9, 10), (27, 10), (24.5, 18.5), (10.8, 18.5)])
                + circle(12.5, 25, 2.2) + circle(22.5, 25, 2.2)),
    "LISTAS": (TRADE, lambda t: "".join(circle(8, y, 2) + stroke(f"M13 {y} H25.5", 2.5) for y in (9, 16, 23))),
    "FACTURACION": (TRADE, lambda t: document(t)
                    + stroke("M19.5 11.5 H14.5 A2.8 2.8 0 0 0 14.5 17 H17.5 A2.8 2.8 0 0 1 17.5 22.5 H12.5 "
                             "M16 9 V25", 2, t)),
    "PEDIDOS": (TRADE, lambda t: rect(7.5, 6, 17, 21.5, 2) + rect(12, 3.5, 8, 5, 1.2, stroke=t, stroke_width="1.5")
                + "".join(circle(11.5, y, 1.3, t) + stroke(f"M14.5 {y} H21", 1.8, t) for y in (13, 17.5, 22))),
    "PRESUPUESTOS": (TRADE, lambda t: document(t, x=5, y=4, w=15, h=21)
                     + lines(t, 8, 15, (11, 15, 19), 1.8)
                     + rotated_rect(27, 13, 16.5, 23.5, 4.2, stroke=t, stroke_width="1.3")
                     + polygon([(16.5 - 1.5, 23.5 - 1.5), (16.5 + 1.5, 23.5 + 1.5), (14, 26)], t)),
    "REMITOS": (TRADE, lambda t: document(t) + stroke("M11.5 17 H20.5 M17 13.5 L20.5 17 L17 20.5", 2, t)),
    # Logistics.
    "TRANSPORTE": (LOGISTICS, lambda t: rect(3.5, 8.5, 15.5, 13, 1) + fill("M20 12.5 H24.5 L28.5 17 V21.5 H20 Z")
                   + polygon([(21.5, 14), (24, 14), (26.5, 17), (21.5, 17)], t)
                   + circle(9, 23, 3, stroke=t, stroke_width="1.5") + circle(23.5, 23, 3, stroke=t,
                                                                           stroke_width="1.5")),
    "VEHICULOS": (LOGISTICS, lambda t: fill("M3.5 21.5 V17 L8 15.5 L11 10.5 H21 L24.5 15.5 L28.5 17 V21.5 Z")
                  + polygon([(12, 12), (15.3, 12), (15.3, 15.5), (9.8, 15.5)], t)
                  + polygon([(16.8, 12), (20.3, 12), (22.8, 15.5), (16.8, 15.5)], t)
                  + circle(9.5, 21.5, 3.2, stroke=t, stroke_width="1.5")
                  + circle(22.5, 21.5, 3.2, stroke=t, stroke_width="1.5")),
    "DESTINOS": (LOGISTICS, lambda t: fill("M16 28 C14 25.5 7.5 18.5 7.5 12.5 A8.5 8.5 0 0 1 24.5 12.5 "
                                           "C24.5 18.5 18 25.5 16 28 Z") + circle(16, 12.5, 3.3, t)),
    "LOGISTICA": (LOGISTICS, lambda t: stroke("M9 9 L23 12 L11 23 Z M23 12 L24 24 L11 23", 2)
                  + circle(9, 9, 3.3) + circle(23, 12, 3.3) + circle(11, 23, 3.3) + circle(24, 24, 3.3)),
    # Analysis.
    "REPORTES": (ANALYSIS, lambda t: document(t) + lines(t, 11.5, 20.5, (13, 17)) + lines(t, 11.5, 17, (21,))),
    "CONSULTAS": (ANALYSIS, lambda t: ring(14, 14, 7.5, 3) + stroke("M19.5 19.5 L26 26", 4)),
    "AUDITORIA": (ANALYSIS, lambda t: document(t, x=5, y=4, w=15, h=20)
                  + lines(t, 8, 15, (11, 14.5), 1.8)
                  + circle(20, 19.5, 6, color="none", stroke=t, stroke_width="5")
                  + ring(20, 19.5, 5.2, 2.6) + stroke("M24 23.5 L27.5 27", 3.4)),
    "ESTADISTICAS": (ANALYSIS, lambda t: rect(7, 16, 5, 9.5, 0.8) + rect(13.5, 8, 5, 17.5, 0.8)
                     + rect(20, 12, 5, 13.5, 0.8) + stroke("M5 26.5 H27", 1.8)),
    "GRAFICOS": (ANALYSIS, lambda t: fill("M15 17 V8 A9 9 0 1 0 24 17 Z")
                 + fill("M17 15 V6 A9 9 0 0 1 26 15 Z", color=ACCENT)),
    # Taxes.
    "IMPUESTOS": (TAXES, lambda t: percent(6, 6, 20, 2.8)),
    "IVA": (TAXES, lambda t: fill("M8 4.5 H24 V27.5 L21.33 25.5 L18.67 27.5 L16 25.5 L13.33 27.5 L10.67 25.5 "
                                  "L8 27.5 Z") + percent(11, 8, 10, 1.6, t) + stroke("M11.5 22 H20.5", 1.6, t)),
    "RETENCIONES": (TAXES, lambda t: percent(4, 4, 15, 2.4) + badge(t, "-")),
    "PERCEPCIONES": (TAXES, lambda t: percent(4, 4, 15, 2.4) + badge(t, "+")),
    # Office.
    "AGENDA": (OFFICE, lambda t: rect(9, 4.5, 16, 23, 2) + stroke("M6 10 H11 M6 16 H11 M6 22 H11", 2.2)
               + circle(17.5, 13, 2.8, t)
               + fill("M12.8 22 A4.7 4.3 0 0 1 22.2 22 Z", t)),
    "TAREAS": (OFFICE, lambda t: rect(6.5, 6.5, 19, 19, 3, color="none", stroke=WHITE, stroke_width="2.5")
               + stroke("M11 16 L15 20 L22.5 11", 3)),
    "CALENDARIO": (OFFICE, lambda t: rect(5.5, 7.5, 21, 19, 2) + stroke("M5.5 12.5 H26.5", 1.5, t)
                   + stroke("M11 4.5 V9.5 M21 4.5 V9.5", 2.6)
                   + "".join(rect(x, y, 3, 3, 0.5, t) for x in (9, 14.5, 20) for y in (15.5, 20.5))),
    "EJERCICIOS": (OFFICE, lambda t: stroke("M8 5.5 H24 M8 26.5 H24", 2.6)
                   + polygon([(9.5, 7), (22.5, 7), (16, 16)]) + polygon([(16, 16), (22.5, 25), (9.5, 25)])
                   + polygon([(16, 20), (20, 24.5), (12, 24.5)], ACCENT)),
    "CORREO": (OFFICE, lambda t: rect(4.5, 8.5, 23, 15.5, 1.5) + stroke("M5.5 9.5 L16 17.5 L26.5 9.5", 1.8, t)),
    "MENSAJES": (OFFICE, lambda t: rect(4.5, 5.5, 23, 15.5, 4) + polygon([(9.5, 19), (9.5, 26.5), (16, 20)])
                 + circle(10.5, 13.25, 1.7, t) + circle(16, 13.25, 1.7, t) + circle(21.5, 13.25, 1.7, t)),
    # System.
    "SISTEMA": (SYSTEM, lambda t: rect(4.5, 5.5, 23, 16, 1.5) + rect(7, 8, 18, 11, 0.5, t)
                + rect(14, 21, 4, 3.5) + stroke("M10 25.5 H22", 2.5)),
    "CONFIGURACION": (SYSTEM, lambda t: gear(16, 16, 11, 8, 8) + circle(16, 16, 3.8, t)),
    "SEGURIDAD": (SYSTEM, lambda t: fill("M16 4.5 L25.5 8 V15 C25.5 21 21.5 25.5 16 27.5 C10.5 25.5 6.5 21 6.5 15 "
                                         "V8 Z") + stroke("M11.5 16 L15 19.5 L20.5 12.5", 2.6, t)),
    "UTILIDADES": (SYSTEM, lambda t: stroke("M12.5 12.5 V9 H19.5 V12.5", 2.5) + rect(5, 12.5, 22, 13, 2)
                   + stroke("M5.5 18 H26.5", 1.5, t) + rect(14, 16, 4, 4, 0.8, stroke=t, stroke_width="1.3")),
    "SERVICIOS": (SYSTEM, lambda t: stroke("M8.5 23.5 L18.5 13.5", 4.5) + circle(21, 11, 6)
                  + rotated_rect(21, 11, 28, 4, 3.6, t)),
    "AYUDA": (SYSTEM, lambda t: circle(16, 16, 11)
              + stroke("M12.2 12.8 A3.9 3.9 0 1 1 17.8 16.3 C16.6 17 16 17.8 16 19.2", 2.6, t)
              + circle(16, 23, 1.7, t)),
    "EXPORTAR": (SYSTEM, lambda t: stroke("M6.5 18 V25.5 H25.5 V18", 2.5)
                 + stroke("M16 20.5 V5.5 M11 10.5 L16 5.5 L21 10.5", 2.6)),
    "IMPORTAR": (SYSTEM, lambda t: stroke("M6.5 18 V25.5 H25.5 V18", 2.5)
                 + stroke("M16 4.5 V19.5 M11 14.5 L16 19.5 L21 14.5", 2.6)),
    "BACKUP": (SYSTEM, lambda t: fill("M7.5 8.5 V23.5 A8.5 3.2 0 0 0 24.5 23.5 V8.5 Z")
               + f'<ellipse cx="16" cy="8.5" rx="8.5" ry="3.2" fill="{WHITE}" stroke="{t}" stroke-width="1.3"/>'
               + stroke("M7.5 13.8 A8.5 3.2 0 0 0 24.5 13.8 M7.5 18.8 A8.5 3.2 0 0 0 24.5 18.8", 1.3, t)),
}


def svg(name, color, draw):
    body = draw(color)
    return ('<svg xmlns="http://www.w3.org/2000/svg" width="32" height="32" viewBox="0 0 32 32">\n'
            f'  <title>{name}</title>\n'
            f'  <rect x="1" y="1" width="30" height="30" rx="6" fill="{color}"/>\n'
            f'  {body}\n'
            '</svg>\n')


def main():
    here = pathlib.Path(__file__).resolve().parent
    names = []
    for name, entry in ICONS.items():
        color, draw = entry
        (here / f"{name}.svg").write_text(svg(name, color, draw))
        names.append(name)
    print(f"{len(names)} icons")


if __name__ == "__main__":
    main()
