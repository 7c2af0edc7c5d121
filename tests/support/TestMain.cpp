// GoogleTest main with a QApplication on the offscreen platform (unless one is given).
#include "RecordingDialogs.h"
#include "core/PooledThreads.h"

#include <QApplication>
#include <gtest/gtest.h>

namespace {
// A real message box in a test would wait for a click that never comes: a dialog that no test
// scripted fails the running test instead, and is answered "cancel".
class UnexpectedDialogs final : public RecordingDialogs
{
public:
    UnexpectedDialogs()
    {
        onShown = [](const Shown& s) {
            ADD_FAILURE() << "unexpected " << s.kind.toStdString() << ": " << s.text.toStdString();
        };
    }
    bool confirm(const QString& text) override { return fail("confirm", text); }
    bool askText(const QString& caption, const QString& prompt, QString&) override
    {
        return fail("askText", caption + u'|' + prompt);
    }
    bool pickList(TDataSource*, const QString&, const QString& caption, QString&) override
    {
        return fail("pickList", caption);
    }
    bool lookup(TDataSource*, const QString& title) override { return fail("lookup", title); }
    QString saveFileName(const QString& caption, const QString&, const QString&) override
    {
        fail("saveFile", caption);
        return {};
    }
    bool choosePrinter(QPrinter&) override { return fail("printer", QString()); }

private:
    static bool fail(const char* kind, const QString& text)
    {
        ADD_FAILURE() << "unexpected " << kind << ": " << text.toStdString();
        return false;
    }
};
} // namespace

int main(int argc, char** argv)
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    int status = 0;
    {
        QApplication app(argc, argv);
        ::testing::InitGoogleTest(&argc, argv);
        UnexpectedDialogs unexpected;
        status = RUN_ALL_TESTS();
    }
    PooledThreads::awaitEnd();
    return status;
}
