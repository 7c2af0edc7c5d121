// An open window never makes a writer to its SQLite file wait: every statement the window keeps is
// finished once what it needs is read. The writer is another process with a short busy timeout, as
// the system that owns the data would be.
#include "FilterWindow.h"

#include <QProcess>

namespace {

// Inserts one region from a separate process; its output is "ok" or the error that stopped it.
QString writeFromOutside(const QString& path, const QString& code)
{
    static const char* const kWriter = R"py(
import sqlite3, sys
try:
    db = sqlite3.connect(sys.argv[1], timeout=0.2)
    db.execute("INSERT INTO REGIAO VALUES (?, 'Externa')", (sys.argv[2],))
    db.commit()
    db.close()
    print("ok")
except Exception as e:
    print(e)
)py";
    QProcess p;
    p.start(QStringLiteral("python3"), {QStringLiteral("-c"), QString::fromUtf8(kWriter), path, code});
    if (!p.waitForFinished(30000))
        return QStringLiteral("<o processo de escrita não terminou>");
    return QString::fromUtf8(p.readAllStandardOutput()).trimmed();
}

struct Step
{
    const char* name;
    std::function<void(TfrmPedColPrecReg&, PickRecorder&)> run;
};

void PrintTo(const Step& s, std::ostream* os)
{
    *os << s.name;
}

const Step kSteps[] = {
    // The central-branch query holds its single row from the window's creation on.
    {"janela_aberta", [](TfrmPedColPrecReg&, PickRecorder&) {}},
    {"regioes_escolhidas",
     [](TfrmPedColPrecReg& w, PickRecorder& d) {
         w.rbtListaRegi->setChecked(true);
         d.pickListAnswers.push_back(QStringLiteral(",01,"));
         w.sbtRegiao->Click();
     }},
    {"compradores_escolhidos",
     [](TfrmPedColPrecReg& w, PickRecorder& d) {
         w.rbtListaComp->setChecked(true);
         d.pickListAnswers.push_back(QStringLiteral(",OP1,"));
         w.sbtComprador->Click();
     }},
    {"filial_central_relida",
     [](TfrmPedColPrecReg& w, PickRecorder&) {
         TParams none;
         bool handled = false;
         w.rpddPadraoBeforeGetQueryParams(none, handled);
     }},
};

class DatabaseLock : public FilterWindow, public ::testing::WithParamInterface<Step>
{
};

TEST_P(DatabaseLock, AnOutsideWriterIsNeverKeptWaiting)
{
    GetParam().run(*w, picks());
    ASSERT_EQ(dialogs->texts(QStringLiteral("error")), QStringList());
    ASSERT_TRUE(w->qryCentComp->Active()); // the window still holds its row...
    EXPECT_EQ(w->qryCentCompCDFILCENTCMP->AsString(), QStringLiteral("01"));
    EXPECT_EQ(writeFromOutside(db->path(), QStringLiteral("77")), QStringLiteral("ok")); // ...but no lock
    EXPECT_EQ(writeFromOutside(db->path(), QStringLiteral("78")), QStringLiteral("ok"));
}

INSTANTIATE_TEST_SUITE_P(Passos, DatabaseLock, ::testing::ValuesIn(kSteps),
                         [](const auto& info) { return std::string(info.param.name); });

} // namespace
