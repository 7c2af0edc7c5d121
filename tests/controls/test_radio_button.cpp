// Radio buttons run their click handler when they become checked, never when clicked while checked.
#include "QtPrinters.h"
#include "ui/controls/TRadioButton.h"

#include <QApplication>
#include <QGroupBox>
#include <QLineEdit>
#include <QTest>
#include <gtest/gtest.h>

namespace {

class RadioButton : public ::testing::Test
{
protected:
    RadioButton()
    {
        group.resize(200, 80);
        todos->setGeometry(6, 17, 64, 17);
        lista->setGeometry(6, 43, 64, 17);
        todos->setText(QStringLiteral("Todos"));
        lista->setText(QStringLiteral("Lista"));
        // Checked before OnClick is assigned; the other way round, this set-up step could add an
        // entry to clicks before a test begins.
        todos->setChecked(true);
        todos->OnClick = [this](QObject* sender) { clicks << static_cast<QWidget*>(sender)->objectName(); };
        lista->OnClick = todos->OnClick;
        todos->setObjectName(QStringLiteral("todos"));
        lista->setObjectName(QStringLiteral("lista"));
        group.show();
        group.activateWindow();
        EXPECT_TRUE(QTest::qWaitForWindowActive(&group));
    }

    QGroupBox group;
    TRadioButton* todos = new TRadioButton(&group);
    TRadioButton* lista = new TRadioButton(&group);
    QStringList clicks;
};

TEST_F(RadioButton, ClickingTheUncheckedOneRunsItsHandlerOnce)
{
    QTest::mouseClick(lista, Qt::LeftButton);
    EXPECT_TRUE(lista->Checked());
    EXPECT_FALSE(todos->Checked());
    EXPECT_EQ(clicks, QStringList{QStringLiteral("lista")});
}

TEST_F(RadioButton, ClickingTheCheckedOneAgainRunsNothing)
{
    QTest::mouseClick(todos, Qt::LeftButton);
    QTest::mouseClick(lista, Qt::LeftButton);
    QTest::mouseClick(lista, Qt::LeftButton);
    QTest::keyClick(lista, Qt::Key_Space);
    EXPECT_TRUE(lista->Checked());
    EXPECT_EQ(clicks, QStringList{QStringLiteral("lista")});
}

TEST_F(RadioButton, CheckingByCodeRunsTheHandlerOfTheButtonThatBecomesChecked)
{
    lista->setChecked_(true);
    EXPECT_EQ(clicks, QStringList{QStringLiteral("lista")});
    // Writing true to the button that is already checked adds nothing, so the final list has two
    // entries rather than three.
    lista->setChecked_(true);
    todos->setChecked_(true);
    EXPECT_EQ(clicks, (QStringList{QStringLiteral("lista"), QStringLiteral("todos")}));
}

TEST_F(RadioButton, ArrowKeysMoveTheCheckAndRunTheHandlerOnce)
{
    // The arrow key moves the focus as well as the check, so the start must be the checked button
    // with the focus on it.
    todos->SetFocus();
    QTest::keyClick(todos, Qt::Key_Down);
    EXPECT_TRUE(lista->Checked());
    EXPECT_TRUE(lista->Focused());
    EXPECT_EQ(clicks, QStringList{QStringLiteral("lista")});
}

// Tab enters a group box of radio buttons at its checked button and leaves it at once, as on
// Windows, also when the check was moved by code.
TEST(RadioGroup, TabVisitsOnlyTheCheckedButtonOfTheGroup)
{
    QWidget window;
    window.resize(300, 100);
    // The widgets are created in the order Tab should follow: before, the two buttons, after. The
    // geometry has no part in that order.
    auto* before = new QLineEdit(&window);
    auto* group = new QGroupBox(QStringLiteral("Região"), &window);
    auto* todos = new TRadioButton(group);
    auto* lista = new TRadioButton(group);
    auto* after = new QLineEdit(&window);
    before->setGeometry(5, 5, 60, 20);
    group->setGeometry(70, 0, 120, 70);
    todos->setGeometry(6, 17, 64, 17);
    lista->setGeometry(6, 43, 64, 17);
    after->setGeometry(200, 5, 60, 20);
    window.show();
    window.activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&window));
    for (TRadioButton* checked : {todos, lista}) {
        checked->setChecked_(true);
        before->setFocus();
        QTest::keyClick(before, Qt::Key_Tab);
        EXPECT_EQ(QApplication::focusWidget(), checked);
        QTest::keyClick(checked, Qt::Key_Tab);
        EXPECT_EQ(QApplication::focusWidget(), after);
        // Going backwards, lista is the nearer button, so in the first pass this shows that an
        // unchecked button is skipped from that side too.
        QTest::keyClick(after, Qt::Key_Backtab, Qt::ShiftModifier);
        EXPECT_EQ(QApplication::focusWidget(), checked);
    }
}

} // namespace
