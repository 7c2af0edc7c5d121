# The baseline: ReportLab laying out the same rows as the report, as a table with a repeated header.
import sys
from reportlab.lib.pagesizes import A4
from reportlab.lib.units import mm
from reportlab.platypus import SimpleDocTemplate, LongTable, TableStyle

rows, out = int(sys.argv[1]), sys.argv[2]
data = [["Código", "Produto", "Un.", "Preço"]]
data += [["%06d" % i, "Produto de teste número %d" % i, "UN", "%.2f" % (i * 0.01)] for i in range(1, rows + 1)]
doc = SimpleDocTemplate(out, pagesize=A4, leftMargin=10 * mm, rightMargin=10 * mm, topMargin=10 * mm, bottomMargin=10 * mm)
table = LongTable(data, colWidths=[30 * mm, 100 * mm, 20 * mm, 40 * mm], rowHeights=5 * mm, repeatRows=1)
table.setStyle(TableStyle([("FONTSIZE", (0, 0), (-1, -1), 8)]))
pages = []
doc.build([table], onLaterPages=lambda c, d: pages.append(1), onFirstPage=lambda c, d: pages.append(1))
print(len(pages))
