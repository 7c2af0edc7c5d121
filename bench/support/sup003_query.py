# SUP003's query as the benchmarks' Python sides run it: the definition's text and the parameters the
# window binds for all regions, buyers and products by code, validity 01/03/2024 to 31/03/2024, branch
# 0002 (its central branch 0001).
import datetime
import re
import xml.etree.ElementTree as ET

FROM, TO = datetime.date(2024, 3, 1), datetime.date(2024, 3, 31)


def query(report):
    """The definition's default text and its parameters."""
    sql = ET.parse(report).getroot().find("query/sql").text
    params = {"P_CDFILIAL": "0001", "P_CDFILIPROC": "0002", "P_DTINI": FROM.isoformat(), "P_DTFIN": TO.isoformat(),
              "P_DTINICIAL": FROM.strftime("%d/%m/%Y"), "P_DTFINAL": TO.strftime("%d/%m/%Y"), "P_TPRODUTO": "T",
              "P_CDPRODINI": "", "P_CDPRODFIN": "ZZZZZZZZZ", "P_NIVEL": 14, "P_NIVELCLAS": 9}
    for name in set(re.findall(r":(L_[A-Z0-9_]+)", sql)):
        params[name] = "T"
    return sql, params


def sqlite_text(sql):
    # The engine registers NVLSTR and STRPOS in C on its connection; SQLite's own IFNULL and INSTR are the
    # same functions, so the Python side is not slowed by Python callbacks.
    return sql.replace("NVLSTR(", "IFNULL(").replace("STRPOS(", "INSTR(")
