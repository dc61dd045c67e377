#!/usr/bin/env python3
"""Reads an XLSX workbook as a spreadsheet would and prints every cell, one a line:
sheet<TAB>cell<TAB>type<TAB>value, where type is n (a number), d (a number shown as a date), s (a text), b, e
or f (a formula); and a sheet's autofilter as sheet<TAB>!autofilter<TAB>a<TAB>range.
Texts have backslashes, tabs and line breaks escaped as \\\\, \\t and \\n. Fails on a file that is not a
well-formed workbook."""
import sys
import xml.etree.ElementTree as ET
import zipfile

NS = {"m": "http://schemas.openxmlformats.org/spreadsheetml/2006/main",
      "r": "http://schemas.openxmlformats.org/officeDocument/2006/relationships"}
REL = "{http://schemas.openxmlformats.org/package/2006/relationships}"


def escape(text):
    return text.replace("\\", "\\\\").replace("\t", "\\t").replace("\n", "\\n").replace("\r", "\\r")


def main(path):
    with zipfile.ZipFile(path) as z:
        shared = []
        if "xl/sharedStrings.xml" in z.namelist():
            for si in ET.fromstring(z.read("xl/sharedStrings.xml")).findall("m:si", NS):
                shared.append("".join(t.text or "" for t in si.iter("{%s}t" % NS["m"])))
        # The styles whose number format shows a date: the built-in ones (14 to 22) and any format of days
        # or years.
        dates = set()
        if "xl/styles.xml" in z.namelist():
            styles = ET.fromstring(z.read("xl/styles.xml"))
            codes = {}
            formats = styles.find("m:numFmts", NS)
            for f in (formats if formats is not None else []):
                codes[int(f.get("numFmtId"))] = f.get("formatCode", "").lower()
            xfs = styles.find("m:cellXfs", NS)
            for i, xf in enumerate(xfs if xfs is not None else []):
                fid = int(xf.get("numFmtId", "0"))
                if 14 <= fid <= 22 or "yy" in codes.get(fid, "") or "dd" in codes.get(fid, ""):
                    dates.add(i)
        book = ET.fromstring(z.read("xl/workbook.xml"))
        rels = {r.get("Id"): r.get("Target") for r in ET.fromstring(z.read("xl/_rels/workbook.xml.rels"))
                .iter(REL + "Relationship")}
        out = sys.stdout
        for index, sheet in enumerate(book.find("m:sheets", NS), start=1):
            target = rels[sheet.get("{%s}id" % NS["r"])]
            xml = ET.fromstring(z.read("xl/" + target.lstrip("/").removeprefix("xl/")))
            autofilter = xml.find("m:autoFilter", NS)
            if autofilter is not None:
                out.write("%d\t!autofilter\ta\t%s\n" % (index, autofilter.get("ref")))
            for c in xml.iter("{%s}c" % NS["m"]):
                ref, kind = c.get("r"), c.get("t", "n")
                if c.find("m:f", NS) is not None:
                    out.write("%d\t%s\tf\t%s\n" % (index, ref, escape(c.find("m:f", NS).text or "")))
                elif kind == "inlineStr":
                    text = "".join(t.text or "" for t in c.iter("{%s}t" % NS["m"]))
                    out.write("%d\t%s\ts\t%s\n" % (index, ref, escape(text)))
                elif kind == "s":
                    out.write("%d\t%s\ts\t%s\n" % (index, ref, escape(shared[int(c.find("m:v", NS).text)])))
                else:
                    v = c.find("m:v", NS)
                    if kind == "n" and int(c.get("s", "0")) in dates:
                        kind = "d"
                    out.write("%d\t%s\t%s\t%s\n" % (index, ref, kind, v.text if v is not None else ""))


if __name__ == "__main__":
    main(sys.argv[1])
