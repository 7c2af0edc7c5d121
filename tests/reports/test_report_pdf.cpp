// The report's own PDF writer: files qpdf finds sound, texts pdftotext reads back as drawn (accents and
// scripts past Latin-1), "Página N de M" filled in after the last page, pages that render like
// QPdfWriter's, small font subsets, and no file at all when the run does not end.
#include "ReportFixture.h"
#include "data/DBGeral.h"
#include "reports/PageSpool.h"
#include "reports/PdfDocument.h"
#include "reports/PdfFileSink.h"

#include <QDir>
#include <QFile>
#include <QImage>
#include <QPainter>
#include <QPainterPath>
#include <QProcess>
#include <cmath>

namespace {

// Writes PDF files and judges them from outside, with command-line tools that check the structure,
// extract the text, list the fonts and render pages to grey images. The first tests drive
// PdfDocument directly, through beginPage, drawing, endPage and finish; the later ones go through
// PdfFileSink, mostly with a full report run. Images are compared by the share of pixels that
// differ, and an ink measure guards against blank pages passing as equal. Writers sit in inner
// blocks so that they are destroyed, and the file closed, before a tool or a directory listing
// looks at the result.
struct Ran
{
    int code = -1;
    QString out;
};

Ran runTool(const QString& program, const QStringList& args)
{
    QProcess p;
    p.start(program, args);
    // A tool that cannot start or runs past two minutes gives the default Ran, code -1 with no
    // output. The QProcess destructor kills one that is still running.
    if (!p.waitForFinished(120000))
        return {};
    // A crash also becomes -1, so callers need only compare with 0. Error output follows standard
    // output as a block, not interleaved.
    return {p.exitStatus() == QProcess::NormalExit ? p.exitCode() : -1,
            QString::fromUtf8(p.readAllStandardOutput() + p.readAllStandardError())};
}

::testing::AssertionResult qpdfAccepts(const QString& path)
{
    const Ran r = runTool(QStringLiteral("qpdf"), {QStringLiteral("--check"), path});
    // A warning fails the file even if the exit code is 0.
    if (r.code == 0 && !r.out.contains(QStringLiteral("WARNING")))
        return ::testing::AssertionSuccess();
    return ::testing::AssertionFailure() << "qpdf --check " << r.code << ":\n" << r.out.toStdString();
}

// Page `page` rendered in grey at `dpi`.
QImage rendered(const QString& pdf, int page, int dpi)
{
    // With -singlefile no page number is added: nativo.pdf gives nativo.pdf-p.pgm for whichever
    // page is asked. A later call overwrites that picture, which does no harm because the image is
    // already loaded into memory.
    const QString base = pdf + QStringLiteral("-p");
    const Ran r = runTool(QStringLiteral("pdftoppm"),
                          {QStringLiteral("-gray"), QStringLiteral("-r"), QString::number(dpi), QStringLiteral("-f"),
                           QString::number(page), QStringLiteral("-l"), QString::number(page),
                           QStringLiteral("-singlefile"), pdf, base});
    if (r.code != 0)
        return {};
    // One byte per pixel, which is what lets the measures below index a scan line by x.
    return QImage(base + QStringLiteral(".pgm")).convertToFormat(QImage::Format_Grayscale8);
}

// How far apart two renderings are: the share of pixels whose grey differs by more than a quarter,
// after a 3x3 blur of each (a glyph moved by a fraction of a pixel changes its edges only).
double difference(const QImage& a, const QImage& b)
{
    // Images that cannot be compared count as entirely different. Testing a alone for null is
    // enough, since a null b has size 0x0 and fails the size test against any real a.
    if (a.size() != b.size() || a.isNull())
        return 1;
    // Averages the pixel with its neighbours. Those outside the image are left out of both sum and
    // count, so a corner averages 4 pixels and an edge 6; the pixel itself always counts, so n is
    // never 0.
    const auto blurred = [](const QImage& img, int x, int y) {
        int sum = 0, n = 0;
        for (int dy = -1; dy <= 1; ++dy)
            for (int dx = -1; dx <= 1; ++dx) {
                const int xx = x + dx, yy = y + dy;
                if (xx < 0 || yy < 0 || xx >= img.width() || yy >= img.height())
                    continue;
                sum += img.constScanLine(yy)[xx];
                ++n;
            }
        return sum / n;
    };
    // On a white area one black pixel lowers the mean from 255 to 226 and two lower it to 198,
    // both within the 64 allowed; three of nine give 170 and count as differing. A shift at a
    // glyph's edge therefore passes, while a missing stroke does not.
    qint64 differing = 0;
    for (int y = 0; y < a.height(); ++y)
        for (int x = 0; x < a.width(); ++x)
            if (std::abs(blurred(a, x, y) - blurred(b, x, y)) > 64)
                ++differing;
    return static_cast<double>(differing) / (static_cast<double>(a.width()) * a.height());
}

// How much ink a rendering has: the share of pixels darker than mid grey.
double ink(const QImage& img)
{
    // For a null image the result is 0 / 0, a NaN, which fails the EXPECT_GT checks made on it.
    qint64 dark = 0;
    for (int y = 0; y < img.height(); ++y)
        for (int x = 0; x < img.width(); ++x)
            if (img.constScanLine(y)[x] < 128)
                ++dark;
    return static_cast<double>(dark) / (static_cast<double>(img.width()) * img.height());
}

// The size is in device units, not points: at 720 units per inch, 80 pixels are 8 points. Hinting
// is off so that glyph shapes and advances do not get fitted to a pixel grid.
QFont pixelFont(const QString& family, int pixels, bool bold = false)
{
    QFont f(family);
    f.setPixelSize(pixels);
    f.setBold(bold);
    f.setHintingPreference(QFont::PreferNoHinting);
    f.setStyleStrategy(QFont::PreferNoShaping);
    return f;
}

// In points, 72 to the inch. At a resolution of 720 the page is about 5953 by 8419 units, and the
// coordinates in these tests are in those units.
const QSizeF kA4(595.28, 841.89);

// Each text takes one of two routes into the file, and both have to give text that can be
// extracted again.
struct TextCase
{
    const char* name;
    const char* text; // UTF-8
    bool direct;      // through PdfDocument::drawText, else QPainter::drawText
};

// Each entry is drawn on a line of its own and searched for as a whole, so a character that is
// lost, replaced or reordered fails its entry. Parentheses and the backslash are there because
// they delimit and escape strings in PDF syntax.
const TextCase kTexts[] = {
    {"Accents", "Região: SÃO JOSÉ — Ação de coleta, preço à vista, ÇÉÍÓÚ ãõâêô ü", false},
    {"AccentsDirect", "Água, feijão e açúcar: R$ 1.234,56", true},
    {"PastLatin1", "Ωμέγα Привет € ≤ ≥ ✓", false},
    {"PastLatin1Direct", "Ελληνικά Кириллица №5 ‰", true},
    // Past the font's own glyphs and past the BMP: drawn from a font that has them, as Qt falls back.
    {"OtherFont", "Fórmula 𝐀𝐁 = 𝐂 (negrito matemático)", false},
    {"OtherFontDirect", "Vetor 𝐯 e 𝐰", true},
    {"Escaped", "(parênteses) \\ barra \\\\ e (mais)", true},
};

class PdfWriter : public ReportFixture
{
protected:
    QString path(const QString& name) const { return QDir(outDir()).filePath(name); }
};

TEST_F(PdfWriter, TextsReadBackAsDrawnAndEveryPageHasItsTotal)
{
    const QString file = path(QStringLiteral("textos.pdf"));
    constexpr int kPages = 3;
    {
        QFile out(file);
        ASSERT_TRUE(out.open(QIODevice::WriteOnly));
        Report::PdfDocument doc(out, kA4, 720);
        // Declared after the document, so it is destroyed before the device it paints on, also
        // when an ASSERT leaves the block early.
        QPainter painter;
        const QFont font = pixelFont(QStringLiteral("DejaVu Sans"), 80);
        for (int page = 1; page <= kPages; ++page) {
            doc.beginPage();
            // The painter is begun once, with the first page already open, and stays active over
            // all pages until it is ended ahead of finish().
            if (page == 1) {
                ASSERT_TRUE(painter.begin(&doc));
            }
            painter.setFont(font);
            painter.setPen(Qt::black);
            double y = 400;
            for (const TextCase& c : kTexts) {
                const QString text = QString::fromUtf8(c.text);
                // The direct call bypasses the painter, so it has to be handed the painter's
                // transform to land in the same coordinates.
                if (c.direct)
                    doc.drawText(painter.combinedTransform(), QPointF(300, y), font, text);
                else
                    painter.drawText(QPointF(300, y), text);
                y += 150;
            }
            painter.drawLine(QPointF(300, y), QPointF(5000, y));
            // Only the page's own number is known here. Page 1 must still read "Página 1 de 3",
            // although two of the pages have not been begun when it is drawn.
            doc.drawPageTotal(painter.combinedTransform(), QRectF(3000, 8000, 2000, 120), font, Qt::AlignRight,
                              QStringLiteral("Página "), page);
            ASSERT_TRUE(doc.endPage());
        }
        painter.end();
        ASSERT_TRUE(doc.finish());
        EXPECT_EQ(doc.pageCount(), kPages);
    }
    EXPECT_TRUE(qpdfAccepts(file));
    // Setting SUP_KEEP_PDF to a path keeps a copy to look at. QFile::copy does not overwrite, so
    // an existing file there stays as it is.
    if (!qEnvironmentVariableIsEmpty("SUP_KEEP_PDF"))
        QFile::copy(file, qEnvironmentVariable("SUP_KEEP_PDF"));
    // pdftotext ends each page with a form feed, so three pages split into four parts, the last
    // one empty and dropped.
    const QStringList pages = pdfText(file).split(u'\f', Qt::SkipEmptyParts);
    ASSERT_EQ(pages.size(), kPages);
    for (int k = 0; k < kPages; ++k) {
        for (const TextCase& c : kTexts)
            EXPECT_TRUE(pages[k].contains(QString::fromUtf8(c.text))) << c.name << " page " << k + 1 << ":\n"
                                                                       << pages[k].toStdString();
        EXPECT_TRUE(pages[k].contains(QStringLiteral("Página %1 de %2").arg(k + 1).arg(kPages))) << pages[k].toStdString();
    }
}

TEST_F(PdfWriter, OneGlyphMakesASmallSubsetAndAnEmptyDocumentIsStillAFile)
{
    const QString one = path(QStringLiteral("um.pdf"));
    {
        QFile out(one);
        ASSERT_TRUE(out.open(QIODevice::WriteOnly));
        Report::PdfDocument doc(out, kA4, 720);
        doc.beginPage();
        // 2000 units are 200 points, large enough for the ink to be measured at 72 dpi.
        doc.drawText(QTransform(), QPointF(500, 500), pixelFont(QStringLiteral("DejaVu Sans"), 2000), QStringLiteral("Ç"));
        ASSERT_TRUE(doc.endPage());
        ASSERT_TRUE(doc.finish());
    }
    EXPECT_TRUE(qpdfAccepts(one));
    EXPECT_EQ(pdfText(one).trimmed(), QStringLiteral("Ç"));
    // "Ç" is a composite glyph in DejaVu Sans: its "C" and cedilla come along, or nothing would show.
    EXPECT_GT(ink(rendered(one, 1, 72)), 0.003);
    const Ran fonts = runTool(QStringLiteral("pdffonts"), {one});
    EXPECT_TRUE(fonts.out.contains(QStringLiteral("CID TrueType"))) << fonts.out.toStdString();
    // A subset font's name carries a tag and a plus sign before it, so the plus shows that a
    // subset was embedded and not the full font.
    EXPECT_TRUE(fonts.out.contains(QStringLiteral("+DejaVuSans"))) << fonts.out.toStdString();
    // The whole font file is over 700 KB.
    EXPECT_LT(QFileInfo(one).size(), 30 * 1024);

    const QString empty = path(QStringLiteral("vazio.pdf"));
    {
        QFile out(empty);
        ASSERT_TRUE(out.open(QIODevice::WriteOnly));
        Report::PdfDocument doc(out, kA4, 720);
        // Finished without any beginPage; the result must still be a well-formed file with a page
        // count of 0.
        ASSERT_TRUE(doc.finish());
        EXPECT_EQ(doc.pageCount(), 0);
    }
    EXPECT_TRUE(qpdfAccepts(empty));
}

TEST_F(PdfWriter, AFailedWriteIsToldAndASinkNotFinishedLeavesNothing)
{
    {
        // On Linux every write to this device fails as if the disk were full. Unbuffered matters:
        // with a buffer the write would seem to succeed and the error would come only at a later
        // flush.
        QFile full(QStringLiteral("/dev/full"));
        ASSERT_TRUE(full.open(QIODevice::WriteOnly | QIODevice::Unbuffered));
        Report::PdfDocument doc(full, kA4, 720);
        doc.beginPage();
        doc.drawText(QTransform(), QPointF(500, 500), pixelFont(QStringLiteral("DejaVu Sans"), 80), QStringLiteral("nada"));
        EXPECT_FALSE(doc.endPage());
        // The failure has to stick: a finish() that reported success after a failed page would
        // pass off a broken file as complete.
        EXPECT_FALSE(doc.finish());
    }
    Report::Definition d = Report::load(reportDir() + QStringLiteral("/SUP003.xml"));
    const QString file = path(QStringLiteral("abandonado.pdf"));
    // Hidden files are listed too, so a temporary file with a leading dot would also be noticed.
    // The list is sorted by name and can be compared directly.
    const QStringList before = QDir(outDir()).entryList(QDir::Files | QDir::Hidden | QDir::NoDotAndDotDot);
    {
        // The page is completed but the sink is never finished; leaving the block destroys it, and
        // that has to clear away whatever it wrote.
        Report::PdfFileSink sink(file, d);
        ASSERT_TRUE(sink.native());
        QPainter& painter = sink.beginPage();
        sink.drawText(painter, QPointF(100, 100), QStringLiteral("Página 1"), pixelFont(QStringLiteral("DejaVu Sans"), 80));
        sink.endPage();
    }
    EXPECT_EQ(QDir(outDir()).entryList(QDir::Files | QDir::Hidden | QDir::NoDotAndDotDot), before);
    // Had the file been there beforehand, the two listings could be equal with it still in place.
    EXPECT_FALSE(before.contains(QStringLiteral("abandonado.pdf")));
}

// The rows are laid out in a thread of the run's own: what fails there comes back here as it was, and
// the file is not left behind.
TEST_F(PdfWriter, AFaultInTheLayoutThreadIsToldAsItWasAndLeavesNoFile)
{
    setDates();
    Report::Definition d = Report::load(reportDir() + QStringLiteral("/SUP003.xml"));
    // Points the detail band's product name at a field the query does not return. Only the
    // definition in memory changes, and if no item matched, the run would succeed and reach
    // ADD_FAILURE.
    for (Report::Band& b : d.bands)
        if (b.type == Report::BandType::Detail)
            for (Report::Item& i : b.items)
                if (i.type == Report::ItemType::Field && i.name == QStringLiteral("NMPRODUTO"))
                    i.name = QStringLiteral("NMPRODUTO_X");
    const QStringList before = QDir(outDir()).entryList(QDir::Files | QDir::Hidden | QDir::NoDotAndDotDot);
    {
        Report::PdfFileSink sink(path(QStringLiteral("falha.pdf")), d);
        // Without this the layout might stay in the calling thread and the test would not exercise
        // the crossing.
        ASSERT_TRUE(sink.laysOutInAnyThread());
        try {
            Report::run(d, window->rpddPadrao, DBGeral::connectionName(), sink);
            ADD_FAILURE() << "the run did not fail";
        } catch (const Report::EDefinitionError& e) {
            // Both the exception's type and its text must survive the change of thread; another
            // type would not be caught here and would fail the test.
            EXPECT_TRUE(e.text().contains(QStringLiteral("\"NMPRODUTO_X\""))) << e.text().toStdString();
        }
    }
    EXPECT_EQ(QDir(outDir()).entryList(QDir::Files | QDir::Hidden | QDir::NoDotAndDotDot), before);
}

// SUP003 as the window prints it, on both writers: the same pages, rendered alike.
TEST_F(PdfWriter, Sup003RendersLikeQPdfWriterWithItsTotalsOnEveryPage)
{
    setDates();
    QStringList statements;
    for (int i = 1; i <= 60; ++i) {
        const QString n = QStringLiteral("%1").arg(i, 2, 10, QLatin1Char('0'));
        statements << QStringLiteral("INSERT INTO PRODUTO VALUES ('T%1', '01.02.001.1%1', 'Suco de maçã nº %1', 'UN', 'BETO')").arg(n)
                   << QStringLiteral("INSERT INTO PRODFORN VALUES ('F003', 'T%1')").arg(n);
    }
    writeRows(statements);
    setDates();
    const Report::Definition d = Report::load(reportDir() + QStringLiteral("/SUP003.xml"));
    const QString ours = path(QStringLiteral("nativo.pdf")), qt = path(QStringLiteral("qt.pdf"));
    for (const auto& [file, writer] : {std::pair{ours, Report::PdfFileSink::Writer::Native},
                                       std::pair{qt, Report::PdfFileSink::Writer::QtPdfWriter}}) {
        // Same definition, window and resolution for both writers, so any difference in the files
        // comes from the writer.
        Report::PdfFileSink sink(file, d, 720, writer);
        EXPECT_EQ(sink.native(), writer == Report::PdfFileSink::Writer::Native);
        EXPECT_GT(Report::run(d, window->rpddPadrao, DBGeral::connectionName(), sink).rows, 60);
    }
    EXPECT_TRUE(qpdfAccepts(ours));
    const QStringList pages = pdfText(ours).split(u'\f', Qt::SkipEmptyParts);
    ASSERT_GE(pages.size(), 2);
    // Comparing the lists also compares the number of pages and every total.
    EXPECT_EQ(pages, pdfText(qt).split(u'\f', Qt::SkipEmptyParts));
    for (qsizetype k = 0; k < pages.size(); ++k)
        EXPECT_TRUE(pages[k].contains(QStringLiteral("Página %1 de %2").arg(k + 1).arg(pages.size())))
            << "page " << k + 1 << ":\n" << pages[k].toStdString();
    EXPECT_TRUE(pages[0].contains(QStringLiteral("PEDIDO DE COLETA DE PREÇOS POR REGIÃO")));
    EXPECT_TRUE(pdfText(ours).contains(QStringLiteral("Suco de maçã nº 60")));
    for (int page : {1, 2}) {
        const QImage a = rendered(ours, page, 60), b = rendered(qt, page, 60);
        ASSERT_FALSE(a.isNull());
        // Two blank pages would match perfectly, so the page must first be shown to have something
        // on it.
        EXPECT_GT(ink(a), 0.01) << "page " << page;
        const double apart = difference(a, b);
        std::printf("page %d: %.5f of the pixels apart\n", page, apart);
        // At 60 dpi an A4 page has about 350,000 pixels, so some 700 of them may differ.
        EXPECT_LT(apart, 0.002) << "page " << page;
        // A page against another one is far apart: the measure tells pages apart.
        if (page == 1) {
            EXPECT_GT(difference(a, rendered(qt, 2, 60)), 0.01);
        }
    }

    // The preview's export: the spooled pages played into the writer through its paint engine.
    Report::PageSpool spool(Report::pageSizeInUnits(d));
    // A fresh run, this time recorded as pages instead of being written straight to a file.
    Report::run(d, window->rpddPadrao, DBGeral::connectionName(), spool);
    const QString exported = path(QStringLiteral("exportado.pdf"));
    {
        // The sink takes the spool's own resolution, because the recorded coordinates are in those
        // units; another value would scale the pages.
        Report::PdfFileSink sink(exported, d, Report::PageSpool::resolution());
        ASSERT_TRUE(sink.native());
        spool.replay(sink);
    }
    EXPECT_TRUE(qpdfAccepts(exported));
    // The detour through the spool may change neither the text nor the page breaks.
    EXPECT_EQ(pdfText(exported).split(u'\f', Qt::SkipEmptyParts), pages);
    const double apart = difference(rendered(exported, 1, 60), rendered(ours, 1, 60));
    std::printf("exported page 1: %.5f of the pixels apart\n", apart);
    EXPECT_LT(apart, 0.002);
}

// A face the file does not have (a bold made up by Qt) goes to QPdfWriter, totals and all.
TEST_F(PdfWriter, AFontItCannotEmbedGoesThroughQPdfWriter)
{
    setDates();
    Report::Definition d = Report::load(reportDir() + QStringLiteral("/SUP003.xml"));
    // Shows that the shipped fonts can be embedded, so the false expected further down comes from
    // the change made in between.
    EXPECT_TRUE(Report::PdfFileSink::nativeFonts(d));
    QFont mathBold(QStringLiteral("DejaVu Math TeX Gyre"));
    mathBold.setBold(true);
    // The test rests on this family having no bold face of its own; if one were found, stop here.
    ASSERT_FALSE(Report::PdfDocument::canEmbed(mathBold));
    // Changing the page header's texts is enough: one font that cannot be embedded moves the whole
    // file to the other writer.
    for (Report::Band& b : d.bands)
        if (b.type == Report::BandType::PageHeader)
            for (Report::Item& i : b.items)
                if (i.type == Report::ItemType::Text) {
                    i.fontFamily = QStringLiteral("DejaVu Math TeX Gyre");
                    i.bold = true;
                }
    EXPECT_FALSE(Report::PdfFileSink::nativeFonts(d));
    const QString file = path(QStringLiteral("qt-fallback.pdf"));
    {
        // No writer is named, so the sink has to choose from the definition's fonts.
        Report::PdfFileSink sink(file, d);
        EXPECT_FALSE(sink.native());
        EXPECT_GT(Report::run(d, window->rpddPadrao, DBGeral::connectionName(), sink).rows, 0);
    }
    const QStringList pages = pdfText(file).split(u'\f', Qt::SkipEmptyParts);
    ASSERT_GE(pages.size(), 1);
    for (qsizetype k = 0; k < pages.size(); ++k)
        EXPECT_TRUE(pages[k].contains(QStringLiteral("Página %1 de %2").arg(k + 1).arg(pages.size())));
    // QPdfWriter names Qt as the producer in the document information, which tells who really
    // wrote the file.
    EXPECT_TRUE(runTool(QStringLiteral("pdfinfo"), {file}).out.contains(QStringLiteral("Qt")));
}

} // namespace
