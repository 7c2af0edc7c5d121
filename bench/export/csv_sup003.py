# The floor of bench_export: the rows of SUP003 read from the same database with the same parameters and
# written by Python's csv module as the export writes them (UTF-8 with BOM, ';', CRLF, minimal quoting, a
# text a spreadsheet would take for a formula kept as text with a leading apostrophe).
# Usage: csv_sup003.py REPORT.xml OUT.csv COLUMNS HEADER sqlite FILE
#        csv_sup003.py REPORT.xml OUT.csv COLUMNS HEADER postgresql HOST PORT DATABASE USER PASSWORD_FILE
# COLUMNS and HEADER: the export's columns and their titles, separated by tabs. Prints the rows written.
import csv
import datetime
import os
import re
import sys

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "support"))
import sup003_query  # noqa: E402

report, out, columns, header, driver = sys.argv[1:6]
columns, header = columns.split("\t"), header.split("\t")
sql, params = sup003_query.query(report)

if driver == "sqlite":
    import sqlite3
    db = sqlite3.connect(sys.argv[6])
    sql = sup003_query.sqlite_text(sql)
    cursor = db.execute(sql, params)
else:
    import psycopg2
    host, port, database, user, password_file = sys.argv[6:11]
    with open(password_file) as f:
        password = f.read().strip()
    db = psycopg2.connect(host=host, port=port, dbname=database, user=user, password=password)
    db.set_session(readonly=True)
    # A server-side cursor: rows come in batches as they are read, as the export reads them.
    cursor = db.cursor(name="sup003")
    cursor.itersize = 2000
    text = re.sub(r":([A-Z_][A-Z0-9_]*)", r"%(\1)s", sql.replace("%", "%%"))
    cursor.execute(text, params)
    next_row = cursor.fetchone()
    rows_first = [next_row] if next_row else []

FORMULA = ("=", "+", "-", "@", "\t", "\r")


def field(value):
    if value is None:
        return ""
    if isinstance(value, datetime.date):
        return value.strftime("%d/%m/%Y")
    value = str(value)
    return "'" + value if value.startswith(FORMULA) else value


with open(out, "w", newline="", encoding="utf-8-sig") as f:
    writer = csv.writer(f, delimiter=";", lineterminator="\r\n")
    writer.writerow(header)
    index = None
    written = 0
    rows = cursor if driver == "sqlite" else (r for part in (rows_first, cursor) for r in part)
    for row in rows:
        if index is None:
            names = [d[0].upper() for d in cursor.description]
            index = [names.index(c.upper()) for c in columns]
        writer.writerow([field(row[i]) for i in index])
        written += 1
print(written)
