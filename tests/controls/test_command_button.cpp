// The base report window's command buttons take no focus: a command runs with the focus where the
// user left it, whether clicked or given by its shortcut.
#include "MdiHost.h"
#include "QtPrinters.h"
#include "RecordingDialogs.h"
#include "ui/controls/TEdit.h"
#include "ui/reports/TfrmDadosGerRel.h"

#include <QApplication>
#include <QTest>
#include <gtest/gtest.h>

namespace {

// Checks that the report window's command buttons and their shortcuts run a command without moving
// the focus. CommandWindow overrides the four click handlers so that they append one string to
// runs instead of doing the work. The parameterised test opens that window in an MDI host, focuses
// filter and gives the same command first by mouse, then by shortcut, expecting two equal entries
// and no exit event.
class CommandWindow : public TfrmDadosGerRel
{
public:
    CommandWindow()
    {
        filter->setObjectName(QStringLiteral("filter"));
        filter->setGeometry(10, 60, 100, 21);
        other->setObjectName(QStringLiteral("other"));
        other->setGeometry(10, 90, 100, 21);
    }
    void sbtPrintClick(QObject* s) override { record("print", s); }
    void sbtPreviewClick(QObject* s) override { record("preview", s); }
    void sbtSalvarComoClick(QObject* s) override { record("saveAs", s); }
    void sbtReportEditClick(QObject* s) override { record("edit", s); }

    void record(const char* command, QObject* sender)
    {
        // Read while the command is running, since the entry must show the focus the command
        // itself sees. Clicking sbtPrint with filter focused gives "print@filter/sbtPrint"; with
        // nothing focused the part after the @ stays empty.
        QWidget* focus = QApplication::focusWidget();
        runs << QString::fromLatin1(command) + u'@' + (focus ? focus->objectName() : QString()) + u'/' +
                    sender->objectName();
    }

    TEdit* filter = new TEdit(grbDadosRel);
    TEdit* other = new TEdit(grbDadosRel);
    QStringList runs;
};

struct CommandCase
{
    const char* name;
    const char* buttonName;
    QKeySequence shortcut;
};

const CommandCase kCommands[] = {
    {"print", "sbtPrint", QKeySequence(Qt::CTRL | Qt::Key_P)},
    {"preview", "sbtPreview", QKeySequence(Qt::CTRL | Qt::Key_I)},
    {"saveAs", "sbtSalvarComo", QKeySequence(Qt::CTRL | Qt::Key_S)},
    {"edit", "sbtReportEdit", QKeySequence(Qt::CTRL | Qt::Key_E)},
};

class CommandButton : public ::testing::TestWithParam<CommandCase>
{
protected:
    RecordingDialogs dialogs; // the base window tells that this test window's report code has no definition
    MdiHost host;
    // Members are built in order, so the dialogs are already being recorded and the host exists
    // when the window opens.
    CommandWindow* window = host.open<CommandWindow>();
};

TEST_P(CommandButton, TakesNoFocusAndRunsWithTheFocusWhereItWas)
{
    const CommandCase c = GetParam();
    auto* button = window->findChild<QToolButton*>(QString::fromLatin1(c.buttonName));
    ASSERT_NE(button, nullptr);
    EXPECT_EQ(button->focusPolicy(), Qt::NoFocus);
    int exits = 0;
    // Counting exits catches a focus that leaves filter and comes back, which the Focused checks
    // after the command would miss.
    window->filter->OnExit = [&](QObject*) { ++exits; };

    window->filter->SetFocus();
    QTest::mouseClick(button, Qt::LeftButton);
    const QString expected = QString::fromLatin1(c.name) + QStringLiteral("@filter/") + button->objectName();
    EXPECT_EQ(window->runs, QStringList{expected});
    EXPECT_TRUE(window->filter->Focused());

    QTest::keySequence(window->filter, c.shortcut);
    EXPECT_EQ(window->runs, (QStringList{expected, expected}));
    EXPECT_TRUE(window->filter->Focused());
    EXPECT_EQ(exits, 0);
}

INSTANTIATE_TEST_SUITE_P(Window, CommandButton, ::testing::ValuesIn(kCommands),
                         [](const auto& info) { return std::string(info.param.name); });

} // namespace
