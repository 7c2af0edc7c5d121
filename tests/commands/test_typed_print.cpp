// A typical print as a user gives it: dates and codes typed, a region list picked with F9, the
// ordering chosen by a click, Ctrl+P; then the rules, the base window, the parameter request and
// the PDF that comes out, read back.
#include "WindowFixture.h"
#include "core/ListFormat.h"
#include "core/Lumeris.h"

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QPrinter>
#include <QProcess>
#include <QTest>

namespace {

QString pdfText(const QString& path)
{
    QProcess p;
    p.start(QStringLiteral("pdftotext"), {QStringLiteral("-layout"), path, QStringLiteral("-")});
    if (!p.waitForFinished(60000) || p.exitCode() != 0)
        return QStringLiteral("<pdftotext falhou>");
    // The PDF keeps the font's ligatures ("ﬁ"); compatibility normalization reads them as letters.
    return QString::fromUtf8(p.readAllStandardOutput()).normalized(QString::NormalizationForm_KC);
}

class TypedPrintTest : public WindowFixture
{
protected:
    void typeDate(TDateEditPlus* edit, const QString& digits)
    {
        clickInto(edit);
        edit->selectAll();
        QTest::keyClick(edit, Qt::Key_Delete);
        edit->setCursorPosition(0);
        QTest::keyClicks(edit, digits);
    }
    // Ctrl+P, the printer dialog answered with a PDF file; the parameters the report asked for in `seen`.
    QString printToPdf(const QString& name)
    {
        const auto inner = w->rpddPadrao->BeforeGetQueryParams;
        w->rpddPadrao->BeforeGetQueryParams = [this, inner](TParams& params, bool& handled) {
            inner(params, handled);
            seen = params;
        };
        const QString pdf = QDir(reports->path()).filePath(name);
        dialogs->printerAnswers.push_back([pdf](QPrinter& printer) {
            printer.setOutputFormat(QPrinter::PdfFormat);
            printer.setOutputFileName(pdf);
            return true;
        });
        dialogs->shown.clear();
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_P, Qt::ControlModifier);
        return pdf;
    }
    TParams seen;
    void typeCode(TWinControl* edit, const QString& digits)
    {
        clickInto(edit->widget());
        QTest::keyClick(edit->widget(), Qt::Key_Home);
        type(digits);
    }
};

TEST_F(TypedPrintTest, KeysToPdf)
{
    Lumeris::setFilial(QStringLiteral("0002")); // a branch whose purchasing is done by another
    typeDate(w->depDataIni, QStringLiteral("01032024"));
    typeDate(w->depDataFin, QStringLiteral("31032024"));
    clickInto(w->rbtListaRegi);
    dialogs->pickListAnswers.push_back(ListFormat::encode({QStringLiteral("001")}));
    QTest::keyClick(w->rbtListaRegi, Qt::Key_F9);
    QTest::mouseClick(w->rbtAlfaNiv, Qt::LeftButton);
    QTest::mouseClick(w->rbtCodigo, Qt::LeftButton);
    typeCode(w->medCdProdutoIni, QStringLiteral("0102003000"));
    typeCode(w->medCdProdutoFin, QStringLiteral("01020030004"));
    ASSERT_EQ(dialogs->texts(QStringLiteral("error")), QStringList{});
    ASSERT_EQ(w->listaRegi(), QStringLiteral(",001,"));

    const QString pdf = printToPdf(QStringLiteral("pedido.pdf"));

    EXPECT_EQ(dialogs->texts(), QStringList{QString()}) << "the printer dialog, nothing else";
    // The run's progress was up meanwhile: the focus comes back with the window's activation.
    (void)QTest::qWaitFor([&] { return focusName() == QLatin1String("medCdProdutoFin"); }, 2000);
    EXPECT_EQ(focusName(), QStringLiteral("medCdProdutoFin"));
    EXPECT_EQ(w->edtNmProdutoIni->Text(), QStringLiteral("Açúcar refinado 1kg"));
    EXPECT_EQ(w->edtNmProdutoFin->Text(), QStringLiteral("Açúcar cristal 1kg"));
    ASSERT_GT(seen.Count(), 0) << "the report asked the window for its parameters";
    EXPECT_EQ(seen.ParamByName(QStringLiteral("P_CDPRODINI")).AsString(), QStringLiteral("01.02.003.000"));
    EXPECT_EQ(seen.ParamByName(QStringLiteral("P_CDPRODFIN")).AsString(),
              QStringLiteral("01.02.003.0004ZZZZZZZZZ"));
    EXPECT_EQ(seen.ParamByName(QStringLiteral("L_CDREGIAO")).AsString(), QStringLiteral(",001,"));
    EXPECT_EQ(seen.ParamByName(QStringLiteral("P_NIVEL")).AsString(), QStringLiteral("14"))
        << "by code: the full code";
    EXPECT_EQ(seen.ParamByName(QStringLiteral("P_CDFILIAL")).AsString(), QStringLiteral("0001"));
    EXPECT_EQ(seen.ParamByName(QStringLiteral("P_CDFILIPROC")).AsString(), QStringLiteral("0002"));

    ASSERT_TRUE(QFile::exists(pdf));
    const QString text = pdfText(pdf);
    for (const char* part :
         {"Central de compras: 0001", "Matriz", "Filial solicitante: 0002", "Filial Campinas",
          "Validade: 01/03/2024", "a 31/03/2024", "valer de 01/03/2024", "até 31/03/2024", "Região: 001",
          "Atacado Central Ltda", "01.02.003.000 ", "Açúcar refinado 1kg", "01.02.003.0004",
          "Açúcar cristal 1kg", "Total de itens solicitados: 2"})
        EXPECT_TRUE(text.contains(QString::fromUtf8(part))) << part << " in\n" << text.toStdString();
    for (const char* other :
         {"Feijão", "Arroz", "Café", "CAFÉ", "01.10..", "01.9..", "02.01.001", "03.00.000"})
        EXPECT_FALSE(text.contains(QString::fromUtf8(other))) << other << " in\n" << text.toStdString();
}

// A period chosen by weeks: weeks 52 to 52 of 2026 are Monday 21 to Sunday 27 December, on screen, in
// the bound parameters and on paper.
TEST_F(TypedPrintTest, WeeksToPdf)
{
    typeDate(w->depDataIni, QStringLiteral("01062026")); // the year the weeks refer to
    typeDate(w->depDataFin, QStringLiteral("01062026"));
    for (TSpinEdit* week : {w->speDataIni, w->speDataFin}) {
        clickInto(week);
        week->selectAll();
        type(QStringLiteral("52"));
        tab();
    }
    EXPECT_EQ(w->depDataIni->Text(), QStringLiteral("21/12/2026"));
    EXPECT_EQ(w->edtDataIni->Text(), QStringLiteral("Seg"));
    EXPECT_EQ(w->depDataFin->Text(), QStringLiteral("27/12/2026"));
    EXPECT_EQ(w->edtDataFin->Text(), QStringLiteral("Dom"));
    EXPECT_EQ(w->speDataIni->Text(), QStringLiteral("52"));
    EXPECT_EQ(w->speDataFin->Text(), QStringLiteral("52"));

    const QString pdf = printToPdf(QStringLiteral("semanas.pdf"));
    EXPECT_EQ(dialogs->texts(QStringLiteral("error")), QStringList{});
    ASSERT_GT(seen.Count(), 0);
    EXPECT_EQ(seen.ParamByName(QStringLiteral("P_DTINICIAL")).AsString(), QStringLiteral("21/12/2026"));
    EXPECT_EQ(seen.ParamByName(QStringLiteral("P_DTFINAL")).AsString(), QStringLiteral("27/12/2026"));
    ASSERT_TRUE(QFile::exists(pdf));
    const QString text = pdfText(pdf);
    for (const char* part : {"Validade: 21/12/2026", "a 27/12/2026"})
        EXPECT_TRUE(text.contains(QString::fromUtf8(part))) << part << " in\n" << text.toStdString();
}

} // namespace
