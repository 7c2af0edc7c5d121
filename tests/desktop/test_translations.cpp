// Qt's own dialogs speak Portuguese once the host loaded Qt's translations: the file dialog, the
// print dialog and the buttons of a message box, as the user meets them. With SUP_SCREENSHOT_DIR set,
// their pictures are written there (docs/ keeps them).
#include "Desktop.h"

#include <QAbstractButton>
#include <QApplication>
#include <QDir>
#include <QFile>
#include <QFileDialog>
#include <QIcon>
#include <QLabel>
#include <QMessageBox>
#include <QPrintDialog>
#include <QPrinter>
#include <QTemporaryDir>
#include <QTest>
#include <functional>
#include <gtest/gtest.h>
#include <memory>

namespace {

// Every text the dialog shows on its buttons and labels, mnemonics removed.
QStringList shownTexts(const QWidget& dialog)
{
    // Both searches go through all descendants of the dialog. isVisibleTo asks whether a child
    // would show if the dialog did, so hidden children drop out while the dialog's own state does
    // not matter. "&Salvar" is returned as "Salvar".
    QStringList texts;
    for (const QAbstractButton* button : dialog.findChildren<QAbstractButton*>())
        if (button->isVisibleTo(&dialog) && !button->text().isEmpty())
            texts << button->text().remove(u'&');
    for (const QLabel* label : dialog.findChildren<QLabel*>())
        if (label->isVisibleTo(&dialog) && !label->text().isEmpty())
            texts << label->text().remove(u'&');
    return texts;
}

// One dialog to test. The checks compare whole texts, so each entry must be exactly what a button
// or label shows once its "&" is gone.
struct DialogCase
{
    // Also the suffix of the test's name and part of the picture's file name, so keep it to ASCII
    // letters, digits and underscores.
    const char* name;
    // A factory and not a ready dialog, because the folder it needs exists only once the test body
    // runs.
    std::function<std::unique_ptr<QDialog>(const QString& folder)> make;
    QStringList portuguese; // texts the dialog must show
    QStringList english;    // Qt's untranslated texts it must not show
};

class QtTranslations : public ::testing::TestWithParam<DialogCase>
{
protected:
    // Runs once, before the first dialog of the suite is built, so that the dialogs find the
    // translations when they set their texts.
    static void SetUpTestSuite() { ASSERT_TRUE(Desktop::loadQtTranslations(*qApp)); }
};

QPrinter& printer()
{
    // Built at the first call, when the application already exists, and kept until exit:
    // QPrintDialog works on a pointer to the printer, which must outlive the dialog.
    static QPrinter p(QPrinter::HighResolution);
    return p;
}

TEST_P(QtTranslations, DialogShowsPortuguese)
{
    const DialogCase& c = GetParam();
    // A folder as a buyer's looks, so that the picture shows nothing of the machine it was made on.
    QTemporaryDir scratch;
    const QString folder = scratch.filePath(QStringLiteral("pedidos"));
    ASSERT_TRUE(QDir().mkpath(folder + QStringLiteral("/arquivo-2025")));
    // The names end in .pdf so that the file dialog's "PDF (*.pdf)" filter lets them through.
    for (const char* name : {"coleta-2026-12-07.pdf", "coleta-2026-12-14.pdf", "coleta-sul-2026-12-14.pdf"}) {
        QFile file(folder + u'/' + QLatin1String(name));
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write("%PDF-1.4\n");
    }
    std::unique_ptr<QDialog> dialog = c.make(folder);
    // Only the width has a minimum: a hint of 400x300 becomes 640x300, and one of 800x500 stays as
    // it is.
    dialog->resize(dialog->sizeHint().expandedTo(QSize(640, 0)));
    dialog->show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(dialog.get()));
    const QStringList texts = shownTexts(*dialog);
    // The list is searched for an equal entry, not for a part of one: "Salvar" is not satisfied by
    // a longer text that contains it, and below "No" is not found in "Não".
    for (const QString& text : c.portuguese)
        EXPECT_TRUE(texts.contains(text)) << text.toStdString() << " in " << texts.join(u'|').toStdString();
    for (const QString& text : c.english)
        EXPECT_FALSE(texts.contains(text)) << text.toStdString() << " in " << texts.join(u'|').toStdString();

    // Without the variable the picture goes to the scratch folder and disappears with it, so
    // grabbing and saving are exercised in every run.
    const QString pictures = qEnvironmentVariableIsSet("SUP_SCREENSHOT_DIR")
                                 ? qEnvironmentVariable("SUP_SCREENSHOT_DIR")
                                 : scratch.path();
    const QPixmap picture = dialog->grab();
    EXPECT_FALSE(picture.isNull());
    EXPECT_TRUE(picture.save(pictures + QStringLiteral("/dialogo-%1.png").arg(QLatin1String(c.name)), "PNG"));
    dialog->close();
}

INSTANTIATE_TEST_SUITE_P(
    Dialogs, QtTranslations,
    ::testing::Values(
        DialogCase{"arquivo",
                   [](const QString& folder) {
                       auto d =
                           std::make_unique<QFileDialog>(nullptr, QStringLiteral("Salvar relatório como"),
                                                         folder, QStringLiteral("PDF (*.pdf)"));
                       // The platform's native dialog would have no Qt buttons or labels for
                       // shownTexts to find.
                       d->setOption(QFileDialog::DontUseNativeDialog);
                       // Save mode is what makes the accept button read "Salvar".
                       d->setAcceptMode(QFileDialog::AcceptSave);
                       return std::unique_ptr<QDialog>(std::move(d));
                   },
                   {QStringLiteral("Salvar"), QStringLiteral("Cancelar")},
                   {QStringLiteral("Save"), QStringLiteral("Cancel"), QStringLiteral("Look in:"),
                    QStringLiteral("File name:"), QStringLiteral("Files of type:")}},
        DialogCase{"impressao",
                   [](const QString& folder) {
                       // With an output file the printer writes a PDF, so the case does not depend
                       // on a print queue. Nothing is printed, as the dialog is only shown and
                       // closed.
                       printer().setOutputFileName(folder + QStringLiteral("/coleta-2026-12-21.pdf"));
                       return std::unique_ptr<QDialog>(std::make_unique<QPrintDialog>(&printer()));
                   },
                   {QStringLiteral("Imprimir"), QStringLiteral("Cancelar")},
                   {QStringLiteral("Print"), QStringLiteral("Cancel"), QStringLiteral("Properties"),
                    QStringLiteral("Options")}},
        DialogCase{"mensagem",
                   [](const QString&) {
                       // The title and the question are given here in Portuguese already; only the
                       // three standard buttons take their texts from Qt's translations, and those
                       // are what the case checks.
                       return std::unique_ptr<QDialog>(std::make_unique<QMessageBox>(
                           QMessageBox::Question, QStringLiteral("Suprimentos"),
                           QStringLiteral("Substituir o arquivo coleta.pdf?"),
                           QMessageBox::Yes | QMessageBox::No | QMessageBox::Cancel));
                   },
                   {QStringLiteral("Sim"), QStringLiteral("Não"), QStringLiteral("Cancelar")},
                   {QStringLiteral("Yes"), QStringLiteral("No"), QStringLiteral("Cancel")}}),
    [](const ::testing::TestParamInfo<DialogCase>& info) { return std::string(info.param.name); });

// The window icon is the application's own, drawn at build time beside the executable's folder.
TEST(DesktopIcon, WindowIconIsTheApplicationsOwn)
{
    Desktop::setUp(*qApp);
    const QIcon icon = QApplication::windowIcon();
    ASSERT_FALSE(icon.isNull());
    // Both ends of the range are asked for by exact size, so an icon that could only be scaled to
    // 16x16 does not pass.
    EXPECT_TRUE(icon.availableSizes().contains(QSize(256, 256)));
    EXPECT_TRUE(icon.availableSizes().contains(QSize(16, 16)));
    EXPECT_EQ(QGuiApplication::desktopFileName(), QStringLiteral("suphost"));
}

} // namespace
