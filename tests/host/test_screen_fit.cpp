// Windows open inside the screen at any scale factor: run on a 1600x1000 offscreen screen at scale 1
// and at scale 2 (QT_SCALE_FACTOR, 800x500 logical pixels).
#include "MainWindow.h"
#include "ui/controls/ScreenFit.h"

#include <QDialog>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QScreen>
#include <QTest>
#include <gtest/gtest.h>

namespace {

QRect available()
{
    return QGuiApplication::primaryScreen()->availableGeometry();
}

TEST(ScreenFit, TheTestScreenIsTheOneAsked)
{
    const double scale =
        qEnvironmentVariableIsEmpty("QT_SCALE_FACTOR") ? 1.0 : qgetenv("QT_SCALE_FACTOR").toDouble();
    EXPECT_EQ(available().size(), QSize(qRound(1600 / scale), qRound(1000 / scale)));
}

TEST(ScreenFit, TheMainWindowFollowsTheScreen)
{
    HostSettings settings; // no database: the window alone
    MainWindow window(settings);
    window.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
    EXPECT_TRUE(available().contains(window.frameGeometry()))
        << window.frameGeometry().width() << "x" << window.frameGeometry().height();
    // The size the screens are laid out for where it fits, the screen's less a title bar where it does not.
    const QSize decoration = window.frameGeometry().size() - window.size();
    const QSize expected = QSize(1000, 620).boundedTo(available().size() - ScreenFit::frameAllowance(&window)) + decoration;
    EXPECT_GT(ScreenFit::frameAllowance(&window).height(), 10);
    EXPECT_EQ(window.frameGeometry().size(), expected);

    // A child frame placed beyond the area comes back inside it.
    auto* child = new QWidget;
    child->setFixedSize(439, 282);
    QMdiSubWindow* sub = window.mdiArea()->addSubWindow(child);
    sub->adjustSize();
    sub->move(700, 600);
    sub->show();
    const QRect area = window.mdiArea()->viewport()->rect();
    EXPECT_TRUE(area.contains(sub->geometry()) || sub->pos() == area.topLeft())
        << sub->x() << "," << sub->y() << " in " << area.width() << "x" << area.height();
    EXPECT_GE(sub->x(), 0);
    EXPECT_GE(sub->y(), 0);
}

TEST(ScreenFit, ATopLevelLargerThanTheScreenIsShrunkAndMovedInside)
{
    ScreenFit::install();
    QDialog dialog;
    dialog.resize(1400, 1200);
    dialog.move(900, 700);
    dialog.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&dialog));
    EXPECT_TRUE(available().contains(dialog.frameGeometry()))
        << dialog.frameGeometry().x() << "," << dialog.frameGeometry().y() << " "
        << dialog.frameGeometry().width() << "x" << dialog.frameGeometry().height();
}

struct FitCase
{
    const char* name;
    QRect frame;
    QSize minimum;
    QRect expected;
};
const FitCase kFitCases[] = {
    {"InsideStays", {10, 10, 100, 100}, {0, 0}, {10, 10, 100, 100}},
    {"PastTheRightMovesLeft", {750, 10, 100, 100}, {0, 0}, {700, 10, 100, 100}},
    {"AboveTheTopMovesDown", {10, -40, 100, 100}, {0, 0}, {10, 0, 100, 100}},
    {"TooLargeShrinksToTheBounds", {50, 50, 1000, 900}, {0, 0}, {0, 0, 800, 500}},
    {"AMinimumLargerThanTheBoundsWinsAndStartsAtTheCorner",
     {50, 50, 900, 100},
     {900, 100},
     {0, 50, 900, 100}},
};

class Fitted : public ::testing::TestWithParam<FitCase>
{
};
TEST_P(Fitted, Rectangle)
{
    const FitCase& c = GetParam();
    EXPECT_EQ(ScreenFit::fitted(c.frame, c.minimum, QRect(0, 0, 800, 500)), c.expected);
}
INSTANTIATE_TEST_SUITE_P(Cases, Fitted, ::testing::ValuesIn(kFitCases),
                         [](const auto& info) { return std::string(info.param.name); });

} // namespace
