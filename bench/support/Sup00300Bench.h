#pragma once
// The SUP00300 window as the report benchmarks open it: the host's settings (product picture, branch
// 0012, the report directory), the dialogs answered by BenchAnswers, the window created, shown and
// activated, and its validity set to 01/01/2000–31/12/2040 (every offer of the demo).
#include "BenchAnswers.h"
#include "TfrmPedColPrecReg.h"
#include "core/DateTime.h"
#include "core/Lumeris.h"
#include "ui/reports/ReportActions.h"

#include <QApplication>

namespace Sup00300Bench {

// Before the window: the host's settings and the dialogs.
inline void prepare(BenchAnswers& answers)
{
    Lumeris::setPicture(Lumeris::ptProduto, QStringLiteral("99.99.999.9999"));
    Lumeris::setFilial(QStringLiteral("0012"));
    ReportActions::setDirectory(QStringLiteral(SUP_SOURCE_DIR "/reports"));
    Dialogs::install(&answers);
}

inline void activate(TfrmPedColPrecReg& window)
{
    window.FormCreate(&window);
    window.show();
    window.FormActivate(&window);
    window.depDataIni->SetDate(DateTime::EncodeDate(2000, 1, 1));
    window.depDataFin->SetDate(DateTime::EncodeDate(2040, 12, 31));
    QApplication::processEvents();
}

} // namespace Sup00300Bench
