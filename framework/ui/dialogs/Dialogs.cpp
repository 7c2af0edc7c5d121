/*
 * Answers the application's messages, questions and pickers with modal Qt dialogs, behind an
 * interface whose implementation can be swapped at run time. Callers go through
 * Dialogs::service(), which picks the installed service or else the shared Qt one. The Qt service
 * keeps no state: each call builds its dialog over the window active at that moment, blocks until
 * it is closed and returns the answer. Results passed by reference, such as the text of askText(),
 * are meaningful when the call returns true.
 */
#include "Dialogs.h"
#include "core/Errors.h"
#include "ui/controls/ScreenFit.h"
#include "ui/dialogs/ListPicker.h"
#include "ui/dialogs/ProductLookup.h"

#include <QApplication>
#include <QDialog>
#include <QDialogButtonBox>
#include <QLabel>
#include <QListWidget>
#include <QPushButton>
#include <QVBoxLayout>
#include <QFileDialog>
#include <QInputDialog>
#include <QMessageBox>
#include <QPrintDialog>
#include <QPrinter>
#include <algorithm>
#include <utility>

namespace {

const QString kAppTitle = QStringLiteral("Suprimentos");

class QtDialogService final : public IDialogService
{
public:
    void showError(const QString& text) override { show(QMessageBox::Critical, text); }
    void showError(const QString& sentence, const QString& detail) override
    {
        show(QMessageBox::Critical, sentence, detail);
    }
    void showInfo(const QString& text) override { show(QMessageBox::Information, text); }
    void showWarning(const QString& text) override { show(QMessageBox::Warning, text); }
    // The sentence in the box; the system's own text behind "Mostrar detalhes", where it can be copied.
    static void show(QMessageBox::Icon icon, const QString& sentence, const QString& detail = QString())
    {
        QMessageBox box(icon, kAppTitle, sentence, QMessageBox::Ok, Dialogs::parentWindow());
        box.setObjectName(QStringLiteral("msgMensagem"));
        // Setting a detailed text is what adds the details button, so a message without detail
        // gets none.
        if (!detail.isEmpty())
            box.setDetailedText(detail);
        box.exec();
    }
    bool confirm(const QString& text) override
    {
        // Closing the box with Esc counts as No, so the result is true on an explicit Yes alone.
        return QMessageBox::question(Dialogs::parentWindow(), kAppTitle, text) == QMessageBox::Yes;
    }
    bool confirmAgain(const QString& text) override
    {
        // Naming No as the default button makes a hasty Enter decline.
        return QMessageBox::question(Dialogs::parentWindow(), kAppTitle, text, QMessageBox::Yes | QMessageBox::No,
                                     QMessageBox::No) == QMessageBox::Yes;
    }
    // The list scrolls inside a dialog that fits the screen, however long it is; Enter answers yes (the
    // list passes it on), Esc cancels.
    bool confirmList(const QString& question, const QStringList& lines, const QString& yes) override
    {
        // The dialog lives on the stack and owns its label, list and buttons, which go with it on
        // return.
        QDialog dialog(Dialogs::parentWindow());
        dialog.setObjectName(QStringLiteral("dlgConfirmaLista"));
        dialog.setWindowTitle(kAppTitle);
        auto* layout = new QVBoxLayout(&dialog);
        auto* label = new QLabel(question, &dialog);
        label->setWordWrap(true);
        auto* list = new QListWidget(&dialog);
        list->setObjectName(QStringLiteral("lstConfirma"));
        list->addItems(lines);
        // A screen reader gets the question's first line as the list's name: "Apply?\nSee below"
        // gives "Apply?".
        list->setAccessibleName(question.section(u'\n', 0, 0));
        label->setBuddy(list);
        auto* buttons = new QDialogButtonBox(&dialog);
        QPushButton* accept = buttons->addButton(yes, QDialogButtonBox::AcceptRole);
        accept->setObjectName(QStringLiteral("btnConfirma"));
        buttons->addButton(QStringLiteral("Cancelar"), QDialogButtonBox::RejectRole)->setObjectName(QStringLiteral("btnCancela"));
        accept->setDefault(true);
        QObject::connect(buttons, &QDialogButtonBox::accepted, &dialog, &QDialog::accept);
        QObject::connect(buttons, &QDialogButtonBox::rejected, &dialog, &QDialog::reject);
        layout->addWidget(label);
        layout->addWidget(list, 1);
        layout->addWidget(buttons);
        const QFontMetrics metrics(list->font());
        int widest = 0;
        // Measuring stops after 500 lines to bound the cost on a long list; a wider line further
        // down does not widen the dialog.
        for (const QString& line : lines.mid(0, 500))
            widest = std::max(widest, metrics.horizontalAdvance(line));
        // Height grows with the list up to 20 rows; beyond that the list scrolls.
        const int rows = static_cast<int>(std::min<qsizetype>(lines.size(), 20));
        // If the widest line takes 600 pixels and the title needs less than 660, the width is 660.
        // Three lines in a font 16 pixels high add 3 * 20 = 60 to the height hint.
        const QSize wanted(std::max({480, ScreenFit::titleWidth(&dialog), widest + 60}),
                           dialog.sizeHint().height() + rows * (metrics.height() + 4));
        dialog.resize(ScreenFit::preferredOnScreen(&dialog, wanted));
        // Focus starts in the list so that the arrow and page keys scroll it at once.
        list->setFocus();
        return dialog.exec() == QDialog::Accepted;
    }
    bool askText(const QString& caption, const QString& prompt, QString& value) override
    {
        QInputDialog dialog(Dialogs::parentWindow());
        dialog.setObjectName(QStringLiteral("dlgTexto"));
        dialog.setWindowTitle(caption);
        dialog.setLabelText(prompt);
        dialog.setTextValue(value);
        // Wide enough for its title, its prompt and the text it starts with, within the screen.
        const QFontMetrics metrics(dialog.font());
        const int width = std::max({360, ScreenFit::titleWidth(&dialog), metrics.horizontalAdvance(prompt) + 60,
                                    metrics.horizontalAdvance(value) + 80});
        dialog.resize(ScreenFit::preferredOnScreen(&dialog, QSize(width, dialog.sizeHint().height())));
        if (dialog.exec() != QDialog::Accepted)
            return false;
        // Written after acceptance, so cancelling leaves the caller's text alone. An accepted
        // empty text still returns true.
        value = dialog.textValue();
        return true;
    }
    bool pickList(TDataSource* source, const QString& keyField, const QString& caption,
                  QString& list) override
    {
        return ListPicker::exec(Dialogs::parentWindow(), source, keyField, caption, list);
    }
    bool lookup(TDataSource* source, const QString& title) override
    {
        return ProductLookup::exec(Dialogs::parentWindow(), source, title);
    }
    QString saveFileName(const QString& caption, const QString& filter, const QString& suggested) override
    {
        // Qt takes the suggested path before the filter, the reverse of this method's order.
        return QFileDialog::getSaveFileName(Dialogs::parentWindow(), caption, suggested, filter);
    }
    bool choosePrinter(QPrinter& printer) override
    {
        // The dialog works on the caller's printer itself, so the accepted choices are found there
        // and nothing needs copying back.
        QPrintDialog dialog(&printer, Dialogs::parentWindow());
        return dialog.exec() == QDialog::Accepted;
    }
};

QtDialogService& qtService()
{
    // Built on first use and kept until the program ends, so references from service() to it stay
    // valid.
    static QtDialogService s;
    return s;
}

// Null means the Qt dialogs are in use. The pointer is not owned: whoever installs a service must
// keep it alive until another, or nullptr, replaces it.
IDialogService* g_installed = nullptr;

} // namespace

namespace Dialogs {

IDialogService& service()
{
    // Chosen anew on each call, so an install() takes effect at the next service(); a reference
    // obtained earlier still points to the former service.
    return g_installed ? *g_installed : qtService();
}

IDialogService* install(IDialogService* service)
{
    // Returns nullptr when the Qt dialogs were in use, and passing that back to install() restores
    // them.
    return std::exchange(g_installed, service);
}

QWidget* parentWindow()
{
    // Null while no window of the application is active; the dialogs then open without a parent.
    return QApplication::activeWindow();
}

} // namespace Dialogs
