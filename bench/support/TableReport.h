#pragma once
// The benchmarks' report: 4 columns (code, name, unit, formatted price) with a page header, A4, one
// row per 5 mm, over a SQLite table LINHAS of generated rows.
#include <QSqlDatabase>
#include <QSqlQuery>
#include <QString>

namespace TableReport {

inline const char* const kDefinition = R"(<?xml version="1.0" encoding="UTF-8"?>
<report version="1" code="BENCH" title="Bench">
  <page size="A4" left="10" top="10" right="10" bottom="10" font="DejaVu Sans" font-size="8"/>
  <query><sql>SELECT CODIGO, NOME, UN, PRECO FROM LINHAS ORDER BY CODIGO</sql></query>
  <bands>
    <band type="page-header" height="5">
      <text x="0" y="0" width="30" height="5">Código</text>
      <text x="30" y="0" width="100" height="5">Produto</text>
      <text x="130" y="0" width="20" height="5">Un.</text>
      <text x="150" y="0" width="40" height="5" align="right">Preço</text>
    </band>
    <band type="detail" height="5">
      <field name="CODIGO" x="0" y="0" width="30" height="5"/>
      <field name="NOME" x="30" y="0" width="100" height="5"/>
      <field name="UN" x="130" y="0" width="20" height="5"/>
      <field name="PRECO" format="#,##0.00" x="150" y="0" width="40" height="5" align="right"/>
    </band>
  </bands>
</report>)";

// The rows into the file as the connection "bench"; lastName, when given, names the last row.
inline void fill(const QString& file, int rows, const QString& lastName = QString())
{
    QSqlDatabase c = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), QStringLiteral("bench"));
    c.setDatabaseName(file);
    c.open();
    QSqlQuery q(c);
    q.exec(QStringLiteral("DROP TABLE IF EXISTS LINHAS"));
    q.exec(QStringLiteral("CREATE TABLE LINHAS (CODIGO VARCHAR(6), NOME VARCHAR(50), UN VARCHAR(6), PRECO NUMERIC)"));
    q.prepare(QStringLiteral("WITH RECURSIVE N(I) AS (SELECT 1 UNION ALL SELECT I + 1 FROM N WHERE I < :n) "
                             "INSERT INTO LINHAS SELECT printf('%06d', I), CASE WHEN I = :n AND :last <> '' THEN :last "
                             "ELSE 'Produto de teste número ' || I END, 'UN', I * 0.01 FROM N"));
    q.bindValue(QStringLiteral(":n"), rows);
    q.bindValue(QStringLiteral(":last"), lastName);
    q.exec();
}

} // namespace TableReport
