// Opening the window: from the entry call to the end of its first activation, against building the
// same set of plain Qt widgets in an MDI child, both measured in the same run.
#include "TfrmPedColPrecReg.h"
#include "TestDatabase.h"
#include "TestSupport.h"
#include "ui/controls/TApplication.h"
#include "core/Lumeris.h"

#include <QApplication>
#include <QComboBox>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QMainWindow>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QRadioButton>
#include <QSpinBox>
#include <QToolButton>
#include <benchmark/benchmark.h>
#include <chrono>

namespace {

using Clock = std::chrono::steady_clock;

double seconds(Clock::time_point from)
{
    return std::chrono::duration<double>(Clock::now() - from).count();
}

// The window's controls as plain widgets: five groups, six radio buttons, three spin boxes, eight
// line edits, six labels, six tool buttons, the report list.
QWidget* plainWindow()
{
    auto* w = new QWidget;
    w->resize(439, 282);
    new QComboBox(w);
    for (int g = 0; g < 5; ++g) {
        auto* group = new QGroupBox(QStringLiteral("Grupo"), w);
        group->setGeometry(4, 44 + 40 * g, 200, 69);
        for (int i = 0; i < 2; ++i) {
            new QRadioButton(QStringLiteral("Opção"), group);
            new QLineEdit(group);
            new QLabel(QStringLiteral("Rótulo"), group);
        }
    }
    for (int i = 0; i < 3; ++i)
        new QSpinBox(w);
    for (int i = 0; i < 6; ++i)
        new QToolButton(w);
    return w;
}

void closeAll(QMdiArea* area)
{
    area->closeAllSubWindows();
    QApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
}

void BM_OpenWindowAgainstPlainWidgets(benchmark::State& state)
{
    QMainWindow frame;
    auto* area = new QMdiArea;
    frame.setCentralWidget(area);
    frame.resize(1000, 700);
    frame.show();
    TApplication::setMdiArea(area);
    TempReportFolder reports;
    TestDatabase db;
    Lumeris::setPicture(Lumeris::ptProduto, QStringLiteral("99.99.999.9999"));
    Lumeris::setFilial(QStringLiteral("0002"));

    double plain = 0, window = 0;
    for (auto _ : state) {
        Clock::time_point start = Clock::now();
        QMdiSubWindow* sub = area->addSubWindow(plainWindow());
        sub->show();
        area->setActiveSubWindow(sub);
        sub->widget()->repaint();
        const double plainTime = seconds(start);
        closeAll(area);

        start = Clock::now();
        CriaPedColPrecReg();
        const double windowTime = seconds(start);
        if (frmPedColPrecReg.isNull() || frmPedColPrecReg->primAtivacao()) {
            state.SkipWithError("the window did not complete its first activation");
            break;
        }
        closeAll(area);

        plain += plainTime;
        window += windowTime;
        state.SetIterationTime(windowTime);
    }
    TApplication::setMdiArea(nullptr);
    const double n = static_cast<double>(state.iterations());
    if (n > 0 && plain > 0) {
        state.counters["plain_us"] = plain / n * 1e6;
        state.counters["window_us"] = window / n * 1e6;
        state.counters["ratio"] = window / plain;
    }
}
BENCHMARK(BM_OpenWindowAgainstPlainWidgets)->UseManualTime()->Unit(benchmark::kMicrosecond);

} // namespace

