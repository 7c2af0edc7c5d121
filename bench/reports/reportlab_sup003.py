# The ReportLab side of bench_reports: the bands of a report definition (SUP003.xml) drawn with
# ReportLab's canvas from the same query on the same SQLite file, laid out as the report engine lays
# them out (page header, title, group headers repeated on each page, detail, group footers with their
# counts, summary, page footer; texts cut to their box, long texts wrapped, wrapping fields growing their
# band; a footer kept with the previous band is not, so page breaks may differ a little). "Página n de N" takes the
# total from a form drawn after the last page, so the run is a single pass.
# Usage: reportlab_sup003.py REPORT.xml DATABASE OUT.pdf  -> prints "rows pages"
import datetime
import os
import sqlite3
import sys
import xml.etree.ElementTree as ET

from reportlab.lib.pagesizes import A4
from reportlab.lib.units import mm
from reportlab.pdfbase import pdfmetrics
from reportlab.pdfbase.ttfonts import TTFont
from reportlab.pdfgen import canvas

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "support"))
import sup003_query  # noqa: E402

report, database, out = sys.argv[1:4]
FONTS = "/usr/share/fonts/truetype/dejavu/"
for name, file in (("R", "DejaVuSans.ttf"), ("B", "DejaVuSans-Bold.ttf"), ("I", "DejaVuSans-Oblique.ttf"),
                   ("BI", "DejaVuSans-BoldOblique.ttf")):
    pdfmetrics.registerFont(TTFont(name, FONTS + file))
ASCENT, HEIGHT = 0.928, 1.164  # DejaVu Sans, per point of size

root = ET.parse(report).getroot()
page = root.find("page")
margin = {k: float(page.get(k)) * mm for k in ("left", "top", "right", "bottom")}
base_size = float(page.get("font-size", "8"))
sql, params = sup003_query.query(report)
sql = sup003_query.sqlite_text(sql)
groups = [(g.get("name"), [c.strip() for c in g.get("expression").split("+")], g.get("repeat-header") == "true")
          for g in root.findall("groups/group")]

db = sqlite3.connect(database)
cursor = db.execute(sql, params)
columns = {d[0]: i for i, d in enumerate(cursor.description)}


def date_text(value):
    return "%s/%s/%s" % (value[8:10], value[5:7], value[0:4]) if value else ""


class Item:
    def __init__(self, e):
        self.kind = e.tag
        self.x, self.y = float(e.get("x", 0)) * mm, float(e.get("y", 0)) * mm
        self.w, self.h = float(e.get("width", 0)) * mm, float(e.get("height", 0)) * mm
        self.size = float(e.get("font-size", base_size))
        self.font = ("B" if e.get("bold") == "true" else "") + ("I" if e.get("italic") == "true" else "") or "R"
        self.align = e.get("align", "left")
        self.prefix = e.get("prefix", "")
        self.text = (e.text or "") if e.tag == "text" else ""
        self.line_width = float(e.get("line-width", "0.2")) * mm
        self.column = columns.get(e.get("name")) if e.tag == "field" else None
        self.dated = "d" in e.get("format", "")
        self.level = next((k for k, g in enumerate(groups) if g[0] == e.get("group")), len(groups))
        self.wrap = e.tag == "text" and self.h >= 2 * HEIGHT * self.size
        self.grows = e.tag == "field" and e.get("wrap") == "true"  # wraps to more lines, the band grows
        if e.tag == "parameter":
            self.text = self.prefix + str(params.get(e.get("name"), ""))
        elif e.tag == "date":
            self.text = self.prefix + datetime.date.today().strftime("%d/%m/%Y")


class Band:
    def __init__(self, e):
        self.height = float(e.get("height")) * mm
        self.items = [Item(i) for i in e]


bands = {}
for b in root.findall("bands/band"):
    bands[(b.get("type"), b.get("group"))] = Band(b)
page_header = bands.get(("page-header", None))
page_footer = bands.get(("page-footer", None))
title, detail, summary = bands.get(("title", None)), bands.get(("detail", None)), bands.get(("summary", None))
headers = [bands.get(("group-header", g[0])) for g in groups]
footers = [bands.get(("group-footer", g[0])) for g in groups]

width, height = A4
top, page_bottom = margin["top"], height - margin["bottom"]
bottom = page_bottom - (page_footer.height if page_footer else 0)
c = canvas.Canvas(out, pagesize=A4, pageCompression=1)
state = {"pages": 0, "in_page": False, "y": top, "open": 0}
counts = [0] * (len(groups) + 1)


def elide(text, font, size, room):
    if pdfmetrics.stringWidth(text, font, size) <= room:
        return text
    lo, hi = 0, len(text)
    while lo < hi:  # the longest prefix that fits with the ellipsis
        mid = (lo + hi + 1) // 2
        if pdfmetrics.stringWidth(text[:mid] + "…", font, size) <= room:
            lo = mid
        else:
            hi = mid - 1
    return text[:lo] + "…"


def words(text, font, size, room):
    lines, line = [], ""
    for word in text.split():
        trial = (line + " " + word).strip()
        if line and pdfmetrics.stringWidth(trial, font, size) > room:
            lines.append(line)
            line = word
        else:
            line = trial
    lines.append(line)
    return lines


def shape(band, row):
    """The lines of each growing field that does not fit, how far each item moves down, the band's height."""
    wrapped, shift, extra = {}, [0.0] * len(band.items), 0.0
    for k, i in enumerate(band.items):
        if not i.grows:
            continue
        value = row[i.column]
        text = "" if value is None else i.prefix + str(value)
        if pdfmetrics.stringWidth(text, i.font, i.size) <= i.w:
            continue
        wrapped[k] = words(text, i.font, i.size, i.w)
        grow = (len(wrapped[k]) - 1) * HEIGHT * i.size
        for j, other in enumerate(band.items):  # what lies below the field moves down with it
            if other.y >= i.y + i.h - 0.01 and other.x < i.x + i.w and other.x + other.w > i.x:
                shift[j] = max(shift[j], grow)
        extra = max(extra, grow)
    return wrapped, shift, band.height + extra


def draw(band, row, y0, shaped=None):
    wrapped, shift, _ = shaped or ({}, None, 0)
    for k, i in enumerate(band.items):
        left, top_y = margin["left"] + i.x, y0 + i.y + (shift[k] if shift else 0)
        if k in wrapped:
            c.setFont(i.font, i.size)
            base = top_y + (i.h - HEIGHT * i.size) / 2 + ASCENT * i.size
            for n, l in enumerate(wrapped[k]):
                c.drawString(left, height - (base + n * HEIGHT * i.size), elide(l, i.font, i.size, i.w))
            continue
        if i.kind in ("line", "box"):
            c.setLineWidth(i.line_width)
            if i.kind == "line":
                c.line(left, height - top_y, left + i.w, height - top_y - i.h)
            else:
                c.rect(left, height - top_y - i.h, i.w, i.h)
            continue
        total_form = False
        if i.kind == "field":
            value = row[i.column]
            text = "" if value is None else i.prefix + (date_text(value) if i.dated else str(value))
        elif i.kind == "page-number":
            text = i.prefix + str(state["pages"])
        elif i.kind == "page-of-pages":
            text, total_form = i.prefix + "%d de " % state["pages"], True
        elif i.kind == "count":
            text = i.prefix + str(counts[i.level])
        else:
            text = i.text
        if not text:
            continue
        c.setFont(i.font, i.size)
        if i.wrap:
            for k, l in enumerate(words(text, i.font, i.size, i.w)):
                c.drawString(left, height - (top_y + (k * HEIGHT + ASCENT) * i.size), l)
            continue
        shown = elide(text, i.font, i.size, i.w)
        w = pdfmetrics.stringWidth(shown + (str(state["pages"]) if total_form else ""), i.font, i.size)
        x = left + i.w - w if i.align == "right" else left + (i.w - w) / 2 if i.align == "center" else left
        baseline = height - (top_y + (i.h - HEIGHT * i.size) / 2 + ASCENT * i.size)
        c.drawString(x, baseline, shown)
        if total_form:
            c.saveState()
            c.translate(x + pdfmetrics.stringWidth(shown, i.font, i.size), baseline)
            c.doForm("total")
            c.restoreState()


def end_page(row):
    if page_footer:
        draw(page_footer, row, bottom)
    c.showPage()
    state["in_page"] = False


def new_page(row):
    state["pages"] += 1
    state["in_page"] = True
    state["y"] = top
    if page_header:
        draw(page_header, row, top)
        state["y"] += page_header.height
    for g in range(state["open"]):
        if groups[g][2] and headers[g]:
            draw(headers[g], row, state["y"])
            state["y"] += headers[g].height


def place(band, row):
    if not band:
        return
    shaped = shape(band, row)
    if not state["in_page"]:
        new_page(row)
    elif state["y"] + shaped[2] > bottom + 0.01:
        end_page(row)
        new_page(row)
    draw(band, row, state["y"], shaped)
    state["y"] += shaped[2]


def open_groups(start, row):
    for g in range(start, len(groups)):
        counts[g] = 0
        state["open"] = g
        place(headers[g], row)
    state["open"] = len(groups)


def close_groups(to, last):
    for g in range(len(groups) - 1, to - 1, -1):
        state["open"] = g + 1
        place(footers[g], last)
    state["open"] = to


key_columns = [[columns[n] for n in g[1]] for g in groups]
keys, last, rows = None, None, 0
for row in cursor:
    now = [tuple(row[k] for k in ks) for ks in key_columns]
    if last is None:
        place(title, row)
        open_groups(0, row)
    else:
        changed = next((g for g in range(len(groups)) if now[g] != keys[g]), None)
        if changed is not None:
            close_groups(changed, last)
            open_groups(changed, row)
    keys = now
    for k in range(len(counts)):
        counts[k] += 1
    place(detail, row)
    last = row
    rows += 1
if last is not None:
    close_groups(0, last)
    place(summary, last)
    if state["in_page"]:
        end_page(last)
c.beginForm("total")
c.setFont("R", base_size)
c.drawString(0, 0, str(state["pages"]))
c.endForm()
c.save()
print(rows, state["pages"])
