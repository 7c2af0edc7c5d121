/*
 * Carries out one request on a real screen: opens its package, finds the window, fills in the
 * filters, gives the command and turns the outcome into an exit status. Two channels report
 * trouble: the helpers return a status for a request they cannot honour, while errors shown by the
 * screen itself gather in the ConsoleDialogs object. Both have to be looked at after a step,
 * before the next one acts on the window. Variant, sets and picks run in that order, because later
 * ones build on the state left by earlier ones.
 */
#include "HeadlessRun.h"
#include "ConsoleDialogs.h"
#include "PackageLoader.h"
#include "Screens.h"
#include "core/Consiste.h"
#include "core/DateTime.h"
#include "core/Errors.h"
#include "core/ListFormat.h"
#include "ui/controls/TButtonFlat.h"
#include "ui/controls/TDateEditPlus.h"
#include "ui/controls/TForm.h"
#include "ui/controls/TRadioButton.h"
#include "ui/controls/TSpinEdit.h"
#include "ui/dialogs/Dialogs.h"
#include "reports/ReportExport.h"
#include "ui/dialogs/Dispatch.h"
#include "ui/reports/DeliveryActions.h"
#include "ui/reports/TfrmDadosGerRel.h"

#include <QApplication>
#include <QFile>
#include <QKeyEvent>
#include <QLineEdit>
#include <QPrinter>
#include <QToolButton>
#include <cstdio>
#include <deque>
#include <optional>
#include <sys/stat.h>

namespace {

// A file's identity (device, inode): a print that replaced the target gives a new one.
std::optional<std::pair<dev_t, ino_t>> fileId(const QString& path)
{
    struct stat st
    {
    };
    // A file that does not exist gives no identity, which differs from that of one created later.
    if (::stat(QFile::encodeName(path).constData(), &st) != 0)
        return std::nullopt;
    return std::make_pair(st.st_dev, st.st_ino);
}

TForm* openedForm()
{
    // Takes the first visible form, and Qt promises no order for top-level widgets, so this relies
    // on a single screen being open.
    for (QWidget* w : QApplication::topLevelWidgets())
        if (auto* form = qobject_cast<TForm*>(w); form && form->isVisible())
            return form;
    return nullptr;
}

bool truthy(const QString& value)
{
    // Blanks and case do not count: " Sim " is true. What is not in the list, the empty text
    // included, is false.
    return QStringList{QStringLiteral("1"), QStringLiteral("true"), QStringLiteral("sim"), QStringLiteral("s"),
                       QStringLiteral("yes")}
        .contains(value.trimmed().toLower());
}

QString plain(QString caption)
{
    return caption.remove(u'&');
}

// The field a control stands for, as its accessible name says it ("Produto inicial — código").
QString fieldName(const QWidget* control)
{
    const QString name = control->accessibleName();
    return name.isEmpty() ? control->objectName() : name.section(QStringLiteral(" — "), 0, 0);
}

// The picture of an edit mask as a user reads it: "99.99.999.9999;_" is 99.99.999.9999.
QString pictureOf(const QString& mask)
{
    // Only the part before the semicolon is read; what follows is the blank character. A backslash
    // makes the next character literal, and the case and bracket signs are dropped because they
    // take up no position in the field.
    QString picture;
    for (qsizetype i = 0; i < mask.size() && mask[i] != u';'; ++i)
        if (mask[i] == u'\\' && i + 1 < mask.size())
            picture += mask[++i];
        else if (!QStringLiteral("<>![]{}").contains(mask[i]))
            picture += mask[i];
    return picture;
}

QString significant(const QString& text)
{
    // Keeps letters and digits alone, so that a value typed with or without separators compares
    // the same.
    QString out;
    for (const QChar c : text)
        if (c.isLetterOrNumber())
            out += c;
    return out;
}

// Why the control does not hold the value as it was given (a mask drops what does not fit, an edit
// cuts what is too long); empty when it does. The run must not go on with another filter than asked.
QString notHeld(QWidget* w, const QString& name, const QString& value)
{
    if (auto* spin = dynamic_cast<TSpinEdit*>(w)) {
        // Only ASCII digits count as a number, so "-5" or "1e3" is refused here. toInt gives 0 for
        // a number beyond int, which may lie within the range; the length and the comparison with
        // the field's text still have to agree.
        bool number = !value.isEmpty();
        for (const QChar c : value)
            number = number && c.isDigit() && c.unicode() < 128;
        const int n = value.toInt();
        if (value.isEmpty() ? spin->Text().isEmpty()
                            : number && value.size() <= spin->MaxLength() && n >= spin->MinValue() &&
                                  n <= spin->MaxValue() && spin->Text() == value)
            return {};
        return QStringLiteral(
                   "O valor '%1' de --set %2 não cabe no campo: ele aceita um número inteiro de %3 a %4.")
            .arg(value, name)
            .arg(spin->MinValue())
            .arg(spin->MaxValue());
    }
    if (auto* date = dynamic_cast<TDateEditPlus*>(w)) {
        const std::optional<QDate> day = HostCommandLine::requestDate(value);
        // Compared as days and not as text, because the request may spell the date differently
        // from the field. An empty value asks for an empty field.
        if (value.isEmpty() ? Consiste::EmptyString(date->Text())
                            : day && date->IsDateValid() && DateTime::toQDate(date->GetDate()) == *day)
            return {};
        return QStringLiteral("A data '%1' de --set %2 não cabe no campo de data.").arg(value, name);
    }
    auto* edit = qobject_cast<QLineEdit*>(w);
    // Radio buttons end here: setControl has already checked their value.
    if (!edit)
        return {};
    if (edit->inputMask().isEmpty()) {
        if (edit->text() == value)
            return {};
        return QStringLiteral("O valor '%1' de --set %2 não cabe no campo (até %3 caracteres).")
            .arg(value, name)
            .arg(edit->maxLength());
    }
    // Under a mask the value may leave out the picture's separators or blanks; nothing else may differ.
    const QString picture = pictureOf(edit->inputMask());
    // With the picture 99.99.999.9999, the value 01010019999 matches a field showing
    // 01.01.001.9999, since both reduce to the same eleven digits. 01/01/001/9999 is refused for
    // its slashes, which the picture lacks, and 01.01.001.99999 because its last digit did not
    // fit.
    bool onlyPicture = true;
    for (const QChar c : value)
        onlyPicture = onlyPicture && (c.isLetterOrNumber() || c == u' ' || picture.contains(c));
    if (onlyPicture && significant(value) == significant(edit->text()))
        return {};
    return QStringLiteral("O valor '%1' de --set %2 não cabe na máscara do campo (%3).")
        .arg(value, name, picture);
}

// Sets one control as a user would: focus it, change it, and move on (so its exit rules run).
// Returns the exit status: 0 when set, 2 when the request cannot be honoured as given.
int setControl(TForm* form, const QString& name, const QString& value, ConsoleDialogs& dialogs)
{
    QWidget* w = form->findChild<QWidget*>(name);
    if (!w) {
        ConsoleDialogs::tell(QStringLiteral("Controle '%1' não encontrado na tela.").arg(name));
        return ExitStatus::WrongRequest;
    }
    // Setting a value from code works on a disabled control too, so without this test the run
    // could use a filter the user is not able to change.
    if (!w->isEnabled()) {
        ConsoleDialogs::tell(QStringLiteral("O controle '%1' está desabilitado na tela.").arg(name));
        return ExitStatus::WrongRequest;
    }
    // The spin and date tests come before the one for QLineEdit, so that a control that is also a
    // line edit is still filled by its own rules. notHeld tests in the same order.
    if (auto* radio = qobject_cast<QRadioButton*>(w)) {
        // A radio button is chosen, never cleared on its own: choosing another one clears it.
        if (!truthy(value)) {
            ConsoleDialogs::tell(
                QStringLiteral("Use --set %1=true para escolher a opção \"%2\" (recebido: '%3').")
                    .arg(name, plain(radio->text()), value));
            return ExitStatus::WrongRequest;
        }
        radio->setFocus();
        radio->setChecked(true);
    } else if (auto* spin = dynamic_cast<TSpinEdit*>(w)) {
        spin->setFocus();
        spin->setText_(value);
    } else if (auto* date = dynamic_cast<TDateEditPlus*>(w)) {
        const std::optional<QDate> day = HostCommandLine::requestDate(value);
        if (!value.isEmpty() && !day) {
            ConsoleDialogs::tell(
                QStringLiteral("Data inválida em --set %1: '%2'. Use dd/mm/aaaa ou aaaa-mm-dd.")
                    .arg(name, value));
            return ExitStatus::WrongRequest;
        }
        date->setFocus();
        // Written in the field's display format, whichever spelling the request used; an empty
        // value clears the field.
        date->setText(day ? day->toString(TDateEditPlus::displayFormat()) : QString());
    } else if (auto* edit = qobject_cast<QLineEdit*>(w)) {
        edit->setFocus();
        edit->setText(value);
    } else {
        ConsoleDialogs::tell(QStringLiteral("O controle '%1' não pode ser preenchido.").arg(name));
        return ExitStatus::WrongRequest;
    }
    QApplication::processEvents();
    // Checked before the field is left, while it still shows what became of the given value; the
    // exit rules may change it afterwards.
    if (const QString why = notHeld(w, name, value); !why.isEmpty()) {
        ConsoleDialogs::tell(why);
        return ExitStatus::WrongRequest;
    }
    // What the control's own rules say on leaving it names the field and what it holds: a scheduled
    // run's log has no focus to show which one it was.
    QString held;
    if (auto* spin = dynamic_cast<TSpinEdit*>(w))
        held = spin->Text();
    else if (auto* edit = qobject_cast<QLineEdit*>(w))
        held = edit->text();
    if (!Consiste::EmptyString(held))
        dialogs.subject = QStringLiteral("%1: %2").arg(fieldName(w), held.trimmed());
    // The key goes to whichever widget has the focus and is handled before sendEvent returns. The
    // subject is set before this and cleared only after the pending events, so that errors from
    // either are told with the field's name.
    if (QWidget* focus = QApplication::focusWidget()) {
        QKeyEvent tab(QEvent::KeyPress, Qt::Key_Tab, Qt::NoModifier);
        QApplication::sendEvent(focus, &tab);
    }
    QApplication::processEvents();
    dialogs.subject.clear();
    // Done means that the value was taken. An error from the exit rules is only in dialogs, which
    // the caller checks next.
    return ExitStatus::Done;
}

// A disabled list button waits for its "Lista" option: the one beside it in its group.
QRadioButton* listChoiceOf(const TButtonFlat* button)
{
    if (!button->parentWidget())
        return nullptr;
    // Only direct children of the same parent are looked at, so another group's option is not
    // suggested. The caption is compared without its mnemonic sign: "&Lista" matches.
    for (QRadioButton* radio :
         button->parentWidget()->findChildren<QRadioButton*>(Qt::FindDirectChildrenOnly))
        if (plain(radio->text()) == QLatin1String("Lista"))
            return radio;
    return nullptr;
}

// Answers one search button's picker with the request's codes.
int pick(TForm* form, const HeadlessRequest::Pick& request, ConsoleDialogs& dialogs)
{
    auto* button = form->findChild<TButtonFlat*>(request.button);
    if (!button) {
        ConsoleDialogs::tell(
            QStringLiteral("Botão de pesquisa '%1' não encontrado na tela (--pick).").arg(request.button));
        return ExitStatus::WrongRequest;
    }
    // Tested ahead of the enabled state, so that even a disabled button of this kind gets the
    // advice to use --set.
    if (auto* lookup = qobject_cast<TBtnPesquisa*>(button)) {
        const QString edit = lookup->associate() ? lookup->associate()->objectName() : QStringLiteral("NOME");
        ConsoleDialogs::tell(
            QStringLiteral("O botão '%1' pesquisa um só código: use --set %2=CÓDIGO em vez de --pick.")
                .arg(request.button, edit));
        return ExitStatus::WrongRequest;
    }
    if (!button->isEnabled()) {
        if (const QRadioButton* radio = listChoiceOf(button))
            ConsoleDialogs::tell(
                QStringLiteral("O botão '%1' só pesquisa com \"Lista\" escolhida: acrescente --set %2=true.")
                    .arg(request.button, radio->objectName()));
        else
            ConsoleDialogs::tell(
                QStringLiteral("O botão '%1' está desabilitado na tela.").arg(request.button));
        return ExitStatus::WrongRequest;
    }
    // Queued before the click, because the picker takes its codes while Click is running.
    dialogs.picks.push_back(request.codes);
    dialogs.pickButton = request.button;
    const int answered = dialogs.picksAnswered;
    button->Click();
    // This comes before the count: a pick with unknown codes was counted as answered, and its
    // status must be the one returned.
    if (dialogs.refused())
        return dialogs.status;
    if (dialogs.picksAnswered == answered) {
        // Codes left in the queue would answer the next button's picker.
        dialogs.picks.clear();
        ConsoleDialogs::tell(
            QStringLiteral("O botão '%1' não abriu uma lista para escolher.").arg(request.button));
        return ExitStatus::WrongRequest;
    }
    return ExitStatus::Done;
}

// Loads the request's variant into the window; an unknown name lists the known ones.
int loadVariant(TForm* form, const QString& name, ConsoleDialogs& dialogs)
{
    auto* report = qobject_cast<TfrmDadosGerRel*>(form);
    if (!report || !report->variants) {
        ConsoleDialogs::tell(QStringLiteral("A tela não tem variantes (--variant)."));
        return ExitStatus::WrongRequest;
    }
    FilterVariants::Store store = report->variants->store();
    const QStringList known = store.names();
    for (const QString& problem : store.takeProblems())
        ConsoleDialogs::tell(QStringLiteral("Aviso: ") + problem);
    // Asked before the search among the known names, so that a variant with a problem is reported
    // with its reason and ends as Refused, while an unknown name is a wrong request.
    if (const QString problem = store.problemOf(name); !problem.isEmpty()) {
        ConsoleDialogs::tell(QStringLiteral("A variante '%1' não foi carregada: %2").arg(name, problem));
        return ExitStatus::Refused;
    }
    if (!known.contains(name)) {
        ConsoleDialogs::tell(QStringLiteral("Variante '%1' não encontrada. Variantes conhecidas: %2.")
                                 .arg(name, known.isEmpty() ? QStringLiteral("nenhuma")
                                                            : known.join(QStringLiteral(", "))));
        return ExitStatus::WrongRequest;
    }
    // An error may have been shown even when guard reports success, so both outcomes look at
    // dialogs first.
    if (!Dispatch::guard([&] { report->variants->load(name); }))
        return dialogs.refused() ? dialogs.status : ExitStatus::Refused;
    return dialogs.refused() ? dialogs.status : ExitStatus::Done;
}

// Each supplier's own PDF into a folder (burst), or by e-mail (send): the window's delivery commands.
int deliver(TForm* form, const HeadlessRequest& request, ConsoleDialogs& dialogs)
{
    auto* report = qobject_cast<TfrmDadosGerRel*>(form);
    if (!report) {
        ConsoleDialogs::tell(QStringLiteral("A tela não gera relatórios por fornecedor (--command %1).").arg(request.command));
        return ExitStatus::WrongRequest;
    }
    if (request.command == QLatin1String("burst")) {
        std::optional<Report::BurstResult> result;
        // The result stays empty if burst is interrupted by an error or yields none; a shown error
        // decides the status before that is looked at.
        Dispatch::guard([&] { result = DeliveryActions::burst(*report, request.output); });
        if (dialogs.refused())
            return dialogs.status;
        if (!result)
            return ExitStatus::Refused;
        // Standard output gets only one line per file, path, tab and page count, as messages go to
        // standard error; a script can read it directly.
        for (const Report::BurstFile& f : result->files)
            std::printf("%s\t%d\n", QFile::encodeName(f.path).constData(), f.pages);
        return ExitStatus::Done;
    }
    // Must be set before send runs, as its questions are answered from this field. A dry run
    // answers no.
    dialogs.confirmAnswer = !request.dryRun;
    std::optional<MailBatch::Summary> summary;
    Dispatch::guard([&] { summary = DeliveryActions::send(*report, {request.dryRun, request.sendAgain}); });
    if (dialogs.refused())
        return dialogs.status;
    // No summary is a normal end for a dry run; for a real send it means that the delivery did not
    // take place as asked.
    if (!summary)
        return request.dryRun ? ExitStatus::Done : ExitStatus::Refused;
    ConsoleDialogs::tell(summary->report().join(u'\n'));
    return summary->status();
}

} // namespace

namespace HeadlessRun {

int run(const HeadlessRequest& request, PackageLoader& packages, ConsoleDialogs& dialogs)
{
    const ScreenEntry* screen = Screens::find(request.screen);
    if (!screen) {
        ConsoleDialogs::tell(QStringLiteral("Tela '%1' não encontrada.").arg(request.screen));
        return ExitStatus::WrongRequest;
    }
    // A plain refusal while opening is raised to Failure, because the request has not been tried
    // yet; a more specific status is kept.
    if (!Dispatch::guard([&] { packages.open(screen->package); }))
        return dialogs.status == ExitStatus::Refused ? ExitStatus::Failure : dialogs.status;
    if (dialogs.refused())
        return dialogs.status;
    // openedForm accepts only visible windows, so pending show events are handled first.
    QApplication::processEvents();
    TForm* form = openedForm();
    if (!form) {
        ConsoleDialogs::tell(QStringLiteral("A tela %1 não abriu.").arg(screen->code));
        return ExitStatus::Failure;
    }
    // setControl relies on keyboard focus to leave a field, and Qt gives focus only within an
    // active window.
    form->activateWindow();
    QApplication::processEvents();
    if (dialogs.refused())
        return dialogs.status;

    // The variant goes first so that --set can override single values of it, and picks go last
    // because a list button may be disabled until a --set has chosen its "Lista" option.
    if (!request.variant.isEmpty())
        if (const int status = loadVariant(form, request.variant, dialogs); status != ExitStatus::Done)
            return status;
    for (const HeadlessRequest::Set& set : request.sets) {
        if (const int status = setControl(form, set.control, set.value, dialogs); status != ExitStatus::Done)
            return status;
        // Stops at the first field whose exit rules complained, so that later fields are not set
        // on top of a rejected one.
        if (dialogs.refused())
            return dialogs.status;
    }
    for (const HeadlessRequest::Pick& p : request.picks)
        if (const int status = pick(form, p, dialogs); status != ExitStatus::Done)
            return status;

    if (request.command == QLatin1String("burst") || request.command == QLatin1String("send"))
        return deliver(form, request, dialogs);
    const bool print = request.command == QLatin1String("print");
    const bool exporting = request.command == QLatin1String("export");
    auto* report = qobject_cast<TfrmDadosGerRel*>(form);
    // An export reads the rows straight into the file, after the window's checks: nothing is laid out.
    auto* button = exporting ? nullptr
                             : form->findChild<QToolButton*>(QString::fromLatin1(print ? "sbtPrint" : "sbtSalvarComo"));
    const std::optional<Report::ExportFormat> format = Report::exportFormatOf(request.format);
    // An export needs a report window and a known format; the other commands need only their
    // button, and the format is not looked at.
    if (exporting ? !report || !format : !button) {
        ConsoleDialogs::tell(QStringLiteral("A tela %1 não tem o comando pedido.").arg(screen->code));
        return ExitStatus::WrongRequest;
    }
    // Taken before the command so that the two identities can be compared. If the target was inode
    // 120 and is still inode 120 on the same device afterwards, the run ends as not generated; a
    // replaced file has another inode, and a new one had no identity before.
    const auto before = fileId(request.output);
    if (exporting)
        Dispatch::guard([&] { report->exportToFile(*format, request.output); });
    else
        button->click();
    // Lets work queued by the command finish, so that its errors are in dialogs before the file is
    // checked.
    QApplication::processEvents();
    if (dialogs.refused())
        return dialogs.status;
    const auto after = fileId(request.output);
    // Only print and export have to leave a file; saving under a new title is judged by the
    // dialogs alone.
    if ((print || exporting) &&
        (!after || after == before)) { // an earlier run's file is not this one's output
        ConsoleDialogs::tell(QStringLiteral("O relatório não foi gerado."));
        return ExitStatus::Refused;
    }
    return ExitStatus::Done;
}

} // namespace HeadlessRun
