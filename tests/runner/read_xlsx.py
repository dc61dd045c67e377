#!/usr/bin/env python3
"""Reads an XLSX workbook as a spreadsheet would and prints every cell, one a line:
sheet<TAB>cell<TAB>type<TAB>value, where type is n (a number), s (a text), b, e or f (a formula).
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
        book = ET.fromstring(z.read("xl/workbook.xml"))
        rels = {r.get("Id"): r.get("Target") for r in ET.fromstring(z.read("xl/_rels/workbook.xml.rels"))
                .iter(REL + "Relationship")}
        out = sys.stdout
        for index, sheet in enumerate(book.find("m:sheets", NS), start=1):
            target = rels[sheet.get("{%s}id" % NS["r"])]
            xml = ET.fromstring(z.read("xl/" + target.lstrip("/").removeprefix("xl/")))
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
                    out.write("%d\t%s\t%s\t%s\n" % (index, ref, kind, v.text if v is not None else ""))


if __name__ == "__main__":
    main(sys.argv[1])
