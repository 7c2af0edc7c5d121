#pragma once
#include "TfrmPedColPrecReg.h"
#include "RecordingDialogs.h"
#include "TestDatabase.h"
#include "TestSupport.h"

#include <QTemporaryDir>
#include <functional>
#include <gtest/gtest.h>
#include <memory>
#include <vector>

// Readable QString values in failure messages.
inline void PrintTo(const QString& text, std::ostream* os)
{
    *os << '"' << text.toStdString() << '"';
}

struct ProductRow
{
    QString code; // CDARVPROD, as the masked code edit's text() gives it
    QString name; // a null QString stores NULL
};

// The products most tests use: a code and its prefix, codes whose bytes and numbers disagree
// ("01.10.." before "01.9.."), accents, a NULL name.
const std::vector<ProductRow>& demoProducts();

// The statements of the window's database: the application's schema, the rows every test reads
// and the products given.
QStringList windowDatabase(const std::vector<ProductRow>& products = demoProducts());

// The window, created, shown and active, over a TestDatabase; every message recorded.
class WindowTest : public ::testing::Test
{
protected:
    void SetUp() override;
    void TearDown() override;

    virtual std::vector<ProductRow> products() const { return demoProducts(); }

    // Puts the focus on a control as a click would (raising the exit of the control left).
    void clickInto(QWidget* control);
    void tab();
    // Types into the focused control, as keys.
    void type(const QString& keys);
    // Runs an action that must end in the silent abort; false when it returned normally.
    static bool aborts(const std::function<void()>& action);
    // Stands the product list on the row of a code, as a user's pick in the lookup would.
    std::function<bool(TDataSource*)> pickCode(const QString& code);
    // The focus owner's framework control name, as the dialogs record it.
    static QString focusName();
    void setDate(TDateEditPlus* edit, int year, int month, int day);

    std::unique_ptr<TestDatabase> db;
    std::unique_ptr<TempReportFolder> reports; // the report directory
    std::unique_ptr<RecordingDialogs> dialogs;
    TfrmPedColPrecReg* w = nullptr;
};
