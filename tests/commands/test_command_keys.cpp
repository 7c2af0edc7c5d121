// Every command key of the filter window from every kind of control the focus can be in: the
// command runs, and the focus stays where the user left it. Also run on X11 (xcb under Xvfb), whose
// line edits take Ctrl+E as end of line.
#include "WindowFixture.h"
#include "ui/reports/ReportDesigner.h"
#include "ui/reports/ReportPreview.h"

#include <QApplication>
#include <QComboBox>
#include <QMenu>
#include <QTest>
#include <QTimer>

namespace {

enum class Command { Print, Preview, SaveAs, Edit, Variants, Send };

struct CommandKey
{
    const char* name;
    Qt::Key key;
    Qt::KeyboardModifiers modifiers;
    Command command;
};

const CommandKey kKeys[] = {
    {"CtrlP_imprimir", Qt::Key_P, Qt::ControlModifier, Command::Print},
    {"CtrlI_visualizar", Qt::Key_I, Qt::ControlModifier, Command::Preview},
    {"CtrlS_salvar_como", Qt::Key_S, Qt::ControlModifier, Command::SaveAs},
    {"CtrlE_editar", Qt::Key_E, Qt::ControlModifier, Command::Edit},
    {"CtrlShiftV_variantes", Qt::Key_V, Qt::ControlModifier | Qt::ShiftModifier, Command::Variants},
    {"AltV_variantes", Qt::Key_V, Qt::AltModifier, Command::Variants},
    {"CtrlShiftE_enviar", Qt::Key_E, Qt::ControlModifier | Qt::ShiftModifier, Command::Send},
};

void PrintTo(const CommandKey& k, std::ostream* os)
{
    *os << k.name;
}

// The controls that take the focus, one of each kind.
const char* const kControls[] = {
    "rbtTodosRegi",    // radio button
    "speDataIni",      // week box (spin edit)
    "depDataFin",      // date edit
    "medCdProdutoIni", // masked edit (product code)
    "speNivel",        // level box (spin edit)
    "cbbReportNames",  // the report list
};

using Param = std::tuple<CommandKey, const char*>;

class CommandKeys : public WindowFixture, public ::testing::WithParamInterface<Param>
{
protected:
    void typeDate(TDateEditPlus* edit, const QString& digits)
    {
        clickInto(edit);
        edit->setCursorPosition(0);
        type(digits);
    }
    template <class T> T* window_(const char* name) const
    {
        return w->findChild<T*>(QString::fromLatin1(name));
    }
};

TEST_P(CommandKeys, RunTheCommandFromTheControl)
{
    const auto& [key, controlName] = GetParam();
    typeDate(w->depDataIni, QStringLiteral("01032024"));
    typeDate(w->depDataFin, QStringLiteral("31032024"));
    QTest::mouseClick(w->rbtAlfaNiv, Qt::LeftButton, {}, QPoint(5, 8)); // the level box takes input
    auto* control = w->findChild<QWidget*>(QString::fromLatin1(controlName));
    ASSERT_NE(control, nullptr);
    if (qobject_cast<QComboBox*>(control))
        control->setFocus(Qt::TabFocusReason); // a click would open its list
    else
        clickInto(control);
    ASSERT_EQ(focusName(), QString::fromLatin1(controlName));
    const QString textBefore = control->property("text").toString();
    dialogs->shown.clear();

    QString menuShown; // the variants menu: its exec() runs until this closes it
    QTimer::singleShot(0, [&] {
        if (auto* menu = qobject_cast<QMenu*>(QApplication::activePopupWidget())) {
            menuShown = menu->objectName();
            menu->close();
        }
    });
    QTest::keyClick(QApplication::focusWidget(), key.key, key.modifiers);
    QApplication::processEvents();

    switch (key.command) {
    case Command::Print:
        EXPECT_EQ(dialogs->texts(QStringLiteral("printer")).size(), 1); // answered cancel
        break;
    case Command::Preview: {
        auto* preview = window_<Report::ReportPreview>("frmVisualizacao");
        ASSERT_NE(preview, nullptr);
        EXPECT_TRUE(preview->isVisible());
        preview->close();
        break;
    }
    case Command::SaveAs:
        EXPECT_EQ(dialogs->texts(QStringLiteral("askText")).size(), 1); // answered cancel
        break;
    case Command::Edit: {
        auto* designer = window_<Report::ReportDesigner>("frmReportDesigner");
        ASSERT_NE(designer, nullptr);
        EXPECT_TRUE(designer->isVisible());
        designer->close();
        break;
    }
    case Command::Variants:
        EXPECT_EQ(menuShown, QStringLiteral("mnuVariantes"));
        break;
    case Command::Send: { // no [mail] here: the command runs and says where to set it
        const QStringList errors = dialogs->texts(QStringLiteral("error"));
        ASSERT_EQ(errors.size(), 1) << dialogs->texts().join(u'\n').toStdString();
        EXPECT_TRUE(errors[0].startsWith(QStringLiteral("O envio por e-mail não está configurado"))) << errors[0].toStdString();
        dialogs->shown.clear();
        break;
    }
    }
    EXPECT_EQ(dialogs->texts(QStringLiteral("error")), QStringList{});
    QWidget* focus = w->focusWidget();
    TWinControl* owner = focus ? TWinControl::owning(focus) : nullptr;
    EXPECT_EQ(owner ? owner->widget()->objectName() : (focus ? focus->objectName() : QString()),
              QString::fromLatin1(controlName))
        << "the focus stays where it was";
    EXPECT_EQ(control->property("text").toString(), textBefore) << "the key typed nothing";
}

INSTANTIATE_TEST_SUITE_P(Table, CommandKeys,
                         ::testing::Combine(::testing::ValuesIn(kKeys), ::testing::ValuesIn(kControls)),
                         [](const auto& info) {
                             return std::string(std::get<0>(info.param).name) + "_" + std::get<1>(info.param);
                         });

} // namespace
