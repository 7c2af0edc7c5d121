/*
 * Puts a main window with an MDI area on screen and registers the area with TApplication until the
 * destructor withdraws it. Forms are shown through that area and made active, with pending events
 * processed before the call returns. A second class runs a timer that accepts message boxes, so
 * code blocked in a modal box can continue.
 */
#include "MdiHost.h"

#include <QApplication>
#include <QMdiSubWindow>
#include <QMessageBox>
#include <QTest>
#include <QTimer>
#include <gtest/gtest.h>

MdiHost::MdiHost() : m_window(std::make_unique<QMainWindow>()), m_area(new QMdiArea)
{
    m_window->setCentralWidget(m_area);
    m_window->resize(1000, 700);
    TApplication::setMdiArea(m_area);
    m_window->show();
    m_window->activateWindow();
    EXPECT_TRUE(QTest::qWaitForWindowActive(m_window.get()));
}

MdiHost::~MdiHost()
{
    TApplication::setMdiArea(nullptr);
    // Closing frees the forms that asked for it; the rest go with the area.
    m_area->closeAllSubWindows();
    QApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
}

void MdiHost::show(TForm* form)
{
    form->Show();
    activate(form);
}

void MdiHost::activate(TForm* form)
{
    m_area->setActiveSubWindow(form->subWindow());
    QApplication::processEvents();
}

ModalBoxCloser::ModalBoxCloser()
{
    // A zero interval fires whenever the event loop is idle, including the loop a modal box runs
    // for itself.
    m_timer.setInterval(0);
    QObject::connect(&m_timer, &QTimer::timeout, [this] {
        auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
        // A box that is not active yet is left for a later tick, when its focus can be judged.
        if (!box || !box->isActiveWindow())
            return;
        QWidget* focus = QApplication::focusWidget();
        focusWasInBox = focusWasInBox && focus && (focus == box || box->isAncestorOf(focus));
        ++closed;
        box->accept();
    });
    m_timer.start();
}
