# The baseline: Python's xlsxwriter in constant-memory mode writing the same rows from the same file.
import sqlite3, sys, datetime, xlsxwriter
db, out = sys.argv[1], sys.argv[2]
book = xlsxwriter.Workbook(out, {'constant_memory': True})
sheet = book.add_worksheet('BENCH')
bold = book.add_format({'bold': True})
day = book.add_format({'num_format': 'dd/mm/yyyy'})
sheet.freeze_panes(1, 0)
for c, h in enumerate(['Código', 'Produto', 'Un.', 'Preço', 'Data']):
    sheet.write_string(0, c, h, bold)
r = 0
for code, name, unit, price, date in sqlite3.connect(db).execute(
        'SELECT CODIGO, NOME, UN, PRECO, DATA FROM LINHAS ORDER BY CODIGO'):
    r += 1
    sheet.write_string(r, 0, code)
    sheet.write_string(r, 1, name)
    sheet.write_string(r, 2, unit)
    sheet.write_number(r, 3, price)
    sheet.write_datetime(r, 4, datetime.datetime.strptime(date, '%Y-%m-%d'), day)
sheet.autofilter(0, 0, r, 4)
book.close()
print(r)
