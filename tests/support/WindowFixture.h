#pragma once
#include "MdiHost.h"
#include "QtPrinters.h"
#include "RecordingDialogs.h"
#include "TestDatabase.h"
#include "TestSupport.h"
#include "TfrmPedColPrecReg.h"

#include <QStringList>
#include <functional>
#include <gtest/gtest.h>
#include <memory>
#include <vector>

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

// The real window, created through the package's entry, shown and active, over a TestDatabase
// built from the application's schema, with a temporary report folder; every message recorded.
// A suite whose data differ overrides database() (and the picture or branch they were made for).
class WindowFixture : public ::testing::Test
{
protected:
    void SetUp() override;
    void TearDown() override;

    // What the window's database holds: by default windowDatabase(products()).
    virtual QStringList database() const { return windowDatabase(products()); }
    virtual std::vector<ProductRow> products() const { return demoProducts(); }
    virtual QString picture() const { return QStringLiteral("99.99.999.9999"); }
    virtual QString branch() const { return QStringLiteral("0001"); }
    // Opens the window inside a host frame (an MDI area), as the host shows it.
    virtual bool inHost() const { return false; }
    // The dialog service the window talks to while the test runs.
    virtual std::unique_ptr<RecordingDialogs> makeDialogs() const
    {
        return std::make_unique<RecordingDialogs>();
    }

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
    static QString focusName() { return RecordingDialogs::focusName(); }
    void setDate(TDateEditPlus* edit, int year, int month, int day);
    // Writes to the database behind the window's read-only connection.
    void write(const QStringList& statements);

    std::unique_ptr<RecordingDialogs> dialogs;
    std::unique_ptr<TempReportFolder> reports; // the report directory
    std::unique_ptr<TestDatabase> db;
    std::unique_ptr<MdiHost> host;
    TfrmPedColPrecReg* w = nullptr;
};
