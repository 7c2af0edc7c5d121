// Radio buttons run their click handler when they become checked, never when clicked while checked.
#include "QtPrinters.h"
#include "controls/TRadioButton.h"

#include <QApplication>
#include <QGroupBox>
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
    EXPECT_EQ(clicks, QStringList{"lista"});
}

TEST_F(RadioButton, ClickingTheCheckedOneAgainRunsNothing)
{
    QTest::mouseClick(todos, Qt::LeftButton);
    QTest::mouseClick(lista, Qt::LeftButton);
    QTest::mouseClick(lista, Qt::LeftButton);
    QTest::keyClick(lista, Qt::Key_Space);
    EXPECT_TRUE(lista->Checked());
    EXPECT_EQ(clicks, QStringList{"lista"});
}

TEST_F(RadioButton, CheckingByCodeRunsTheHandlerOfTheButtonThatBecomesChecked)
{
    lista->setChecked_(true);
    EXPECT_EQ(clicks, QStringList{"lista"});
    lista->setChecked_(true);
    todos->setChecked_(true);
    EXPECT_EQ(clicks, (QStringList{"lista", "todos"}));
}

TEST_F(RadioButton, ArrowKeysMoveTheCheckAndRunTheHandlerOnce)
{
    todos->SetFocus();
    QTest::keyClick(todos, Qt::Key_Down);
    EXPECT_TRUE(lista->Checked());
    EXPECT_TRUE(lista->Focused());
    EXPECT_EQ(clicks, QStringList{"lista"});
}

TEST_F(RadioButton, TabStopsAtTheCheckedButtonOnly)
{
    EXPECT_EQ(todos->focusPolicy(), Qt::StrongFocus);
    EXPECT_EQ(lista->focusPolicy(), Qt::ClickFocus);
    lista->setChecked_(true);
    EXPECT_EQ(todos->focusPolicy(), Qt::ClickFocus);
    EXPECT_EQ(lista->focusPolicy(), Qt::StrongFocus);
}

} // namespace
