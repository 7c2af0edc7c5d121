// Change events: a write that changes the text raises the change event before it returns; a write
// that leaves the text as it was raises none. Typing raises one per change.
#include "QtPrinters.h"
#include "ui/controls/TEdit.h"
#include "ui/controls/TSpinEdit.h"

#include <QTest>
#include <functional>
#include <gtest/gtest.h>
#include <memory>

namespace {

struct Subject
{
    std::unique_ptr<QWidget> widget;
    TNotifyEvent* onChange;
    std::function<void(const QString&)> write;
    std::function<QString()> read;
};

struct ChangeCase
{
    const char* name;
    std::function<Subject()> make;
    QString initial;
    QString sameText; // a write that leaves the text as it is (a mask may format it alike)
    QString otherText;
    QString expectedAfter; // the text the control then shows
};

Subject edit()
{
    auto* e = new TEdit;
    return {std::unique_ptr<QWidget>(e), &e->OnChange, [e](const QString& t) { e->setText(t); },
            [e] { return e->Text(); }};
}

Subject maskEdit()
{
    auto* e = new TMaskEdit;
    e->setEditMask(QStringLiteral("99.99;_"));
    return {std::unique_ptr<QWidget>(e), &e->OnChange, [e](const QString& t) { e->setText(t); },
            [e] { return e->Text(); }};
}

Subject spinEdit()
{
    auto* s = new TSpinEdit;
    s->setMinValue(1);
    s->setMaxValue(53);
    return {std::unique_ptr<QWidget>(s), &s->OnChange, [s](const QString& t) { s->setText_(t); },
            [s] { return s->Text(); }};
}

Subject spinEditByValue()
{
    auto* s = new TSpinEdit;
    s->setMinValue(1);
    s->setMaxValue(53);
    return {std::unique_ptr<QWidget>(s), &s->OnChange, [s](const QString& t) { s->setValue(t.toInt()); },
            [s] { return s->Text(); }};
}

const ChangeCase kCases[] = {
    {"edit", edit, QStringLiteral("abc"), QStringLiteral("abc"), QStringLiteral("abd"),
     QStringLiteral("abd")},
    {"maskEdit", maskEdit, QStringLiteral("12.34"), QStringLiteral("1234"), QStringLiteral("12.35"),
     QStringLiteral("12.35")},
    {"spinEditText", spinEdit, QStringLiteral("7"), QStringLiteral("7"), QStringLiteral("8"),
     QStringLiteral("8")},
    {"spinEditValue", spinEditByValue, QStringLiteral("7"), QStringLiteral("7"), QStringLiteral("9"),
     QStringLiteral("9")},
};

class ChangeEvent : public ::testing::TestWithParam<ChangeCase>
{
};

TEST_P(ChangeEvent, RaisedOnlyWhenTheTextChangesAndBeforeTheWriteReturns)
{
    const ChangeCase& c = GetParam();
    Subject s = c.make();
    s.write(c.initial);

    bool writing = false;
    std::vector<std::pair<QString, bool>> raised; // text seen by the handler, inside a write
    *s.onChange = [&](QObject* sender) {
        EXPECT_EQ(sender, s.widget.get());
        raised.emplace_back(s.read(), writing);
    };

    writing = true;
    s.write(c.sameText);
    writing = false;
    EXPECT_TRUE(raised.empty()) << "a write that leaves the text as it was raised a change";

    writing = true;
    s.write(c.otherText);
    writing = false;
    ASSERT_EQ(raised.size(), 1u);
    EXPECT_EQ(raised[0].first, c.expectedAfter);
    EXPECT_TRUE(raised[0].second) << "the change ran after the write returned";

    writing = true;
    s.write(c.otherText);
    writing = false;
    EXPECT_EQ(raised.size(), 1u);
}

INSTANTIATE_TEST_SUITE_P(Controls, ChangeEvent, ::testing::ValuesIn(kCases),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(ChangeEvent, TypingRaisesOnePerKeyThatChangesTheText)
{
    TEdit e;
    e.setMaxLength(2);
    QStringList seen;
    e.OnChange = [&](QObject*) { seen << e.Text(); };
    e.show();
    e.setFocus();
    QTest::keyClicks(&e, QStringLiteral("abc")); // the third key is refused by the length
    QTest::keyClick(&e, Qt::Key_Backspace);
    EXPECT_EQ(seen, (QStringList{QStringLiteral("a"), QStringLiteral("ab"), QStringLiteral("a")}));
}

} // namespace

namespace {
// An empty masked edit clicked anywhere is typed from its first position, not where the mouse fell.
TEST(MaskedEdit, AnEmptyEditClickedInTheMiddleIsTypedFromItsStart)
{
    QWidget window;
    auto* edit = new TMaskEdit(&window);
    edit->setEditMask(QStringLiteral("99.99.999.9999;_"));
    edit->setGeometry(10, 10, 160, 24);
    auto* other = new TEdit(&window);
    other->setGeometry(10, 40, 160, 24);
    window.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
    other->setFocus();
    QTest::mouseClick(edit, Qt::LeftButton, {}, QPoint(edit->width() * 2 / 3, edit->height() / 2));
    QTest::keyClicks(edit, QStringLiteral("0102"));
    EXPECT_EQ(edit->text(), QStringLiteral("01.02.."));

    // With a code in it, a click places the cursor where it fell, as in any edit.
    other->setFocus();
    QTest::mouseClick(edit, Qt::LeftButton, {}, QPoint(edit->width() - 4, edit->height() / 2));
    EXPECT_GT(edit->cursorPosition(), 0);
}
} // namespace
