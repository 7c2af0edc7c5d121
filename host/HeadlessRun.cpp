#include "HeadlessRun.h"
#include "ConsoleDialogs.h"
#include "PackageLoader.h"
#include "Screens.h"
#include "ui/controls/TButtonFlat.h"
#include "ui/controls/TForm.h"
#include "ui/controls/TRadioButton.h"
#include "ui/controls/TSpinEdit.h"
#include "ui/dialogs/Dialogs.h"
#include "ui/dialogs/Dispatch.h"
#include "core/ListFormat.h"

#include <QApplication>
#include <QFileInfo>
#include <QKeyEvent>
#include <QLineEdit>
#include <QPrinter>
#include <QToolButton>
#include <cstdio>
#include <deque>

namespace {

TForm* openedForm()
{
    for (QWidget* w : QApplication::topLevelWidgets())
        if (auto* form = qobject_cast<TForm*>(w); form && form->isVisible())
            return form;
    return nullptr;
}

bool truthy(const QString& value)
{
    return QStringList{QStringLiteral("1"), QStringLiteral("true"), QStringLiteral("sim"), QStringLiteral("s"),
                       QStringLiteral("yes")}
        .contains(value.trimmed().toLower());
}

// Sets one control as a user would: focus it, change it, and move on (so its exit rules run).
bool setControl(TForm* form, const QString& name, const QString& value)
{
    QWidget* w = form->findChild<QWidget*>(name);
    if (!w) {
        ConsoleDialogs::tell(QStringLiteral("Controle '%1' não encontrado na tela.").arg(name));
        return false;
    }
    if (auto* radio = qobject_cast<QRadioButton*>(w)) {
        radio->setFocus();
        radio->setChecked(truthy(value));
    } else if (auto* spin = dynamic_cast<TSpinEdit*>(w)) {
        spin->setFocus();
        spin->setText_(value);
    } else if (auto* edit = qobject_cast<QLineEdit*>(w)) {
        edit->setFocus();
        edit->setText(value);
    } else {
        ConsoleDialogs::tell(QStringLiteral("O controle '%1' não pode ser preenchido.").arg(name));
        return false;
    }
    QApplication::processEvents();
    if (QWidget* focus = QApplication::focusWidget()) {
        QKeyEvent tab(QEvent::KeyPress, Qt::Key_Tab, Qt::NoModifier);
        QApplication::sendEvent(focus, &tab);
    }
    QApplication::processEvents();
    return true;
}

} // namespace

namespace HeadlessRun {

int run(const HeadlessRequest& request, PackageLoader& packages)
{
    const ScreenEntry* screen = Screens::find(request.screen);
    if (!screen) {
        ConsoleDialogs::tell(QStringLiteral("Tela '%1' não encontrada.").arg(request.screen));
        return 2;
    }
    const QStringList commands = {QStringLiteral("print"), QStringLiteral("saveas")};
    if (!commands.contains(request.command)) {
        ConsoleDialogs::tell(QStringLiteral("Comando '%1' desconhecido: use print ou saveas.").arg(request.command));
        return 2;
    }
    if (request.command == QLatin1String("print") && request.output.isEmpty()) {
        ConsoleDialogs::tell(QStringLiteral("Informe o arquivo PDF com --output."));
        return 2;
    }

    ConsoleDialogs dialogs(request.output, request.title);
    if (!Dispatch::guard([&] { packages.open(screen->package); }) || dialogs.refused)
        return 1;
    QApplication::processEvents();
    TForm* form = openedForm();
    if (!form) {
        ConsoleDialogs::tell(QStringLiteral("A tela %1 não abriu.").arg(screen->code));
        return 1;
    }
    form->activateWindow();
    QApplication::processEvents();

    for (const QString& set : request.sets) {
        const qsizetype eq = set.indexOf(u'=');
        if (eq <= 0) {
            ConsoleDialogs::tell(QStringLiteral("Use NOME=VALOR em --set: '%1'.").arg(set));
            return 2;
        }
        if (!setControl(form, set.left(eq), set.mid(eq + 1)))
            return 2;
        if (dialogs.refused)
            return 1;
    }
    for (const QString& pick : request.picks) {
        const qsizetype eq = pick.indexOf(u'=');
        auto* button = eq > 0 ? form->findChild<TButtonFlat*>(pick.left(eq)) : nullptr;
        if (!button) {
            ConsoleDialogs::tell(QStringLiteral("Botão de pesquisa não encontrado em --pick: '%1'.").arg(pick));
            return 2;
        }
        dialogs.picks.push_back(ListFormat::encode(pick.mid(eq + 1).split(u',', Qt::SkipEmptyParts)));
        button->Click();
        if (dialogs.refused)
            return 1;
    }

    const char* buttonName = request.command == QLatin1String("print") ? "sbtPrint" : "sbtSalvarComo";
    auto* button = form->findChild<QToolButton*>(QString::fromLatin1(buttonName));
    if (!button) {
        ConsoleDialogs::tell(QStringLiteral("A tela %1 não tem o comando pedido.").arg(screen->code));
        return 2;
    }
    button->click();
    QApplication::processEvents();
    if (dialogs.refused)
        return 1;
    if (request.command == QLatin1String("print") && !QFileInfo::exists(request.output)) {
        ConsoleDialogs::tell(QStringLiteral("O relatório não foi gerado."));
        return 1;
    }
    return 0;
}

} // namespace HeadlessRun
