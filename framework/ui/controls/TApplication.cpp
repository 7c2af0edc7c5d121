/*
 * Wraps a new form in an MDI subwindow when an area is set, leaves it top-level otherwise, and
 * runs its FormCreate last, once it is in place.
 */
#include "TApplication.h"

#include <QApplication>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <memory>

namespace {
QPointer<QMdiArea> g_mdiArea;
}

void TApplication::setMdiArea(QMdiArea* area)
{
    g_mdiArea = area;
}

QMdiArea* TApplication::mdiArea()
{
    return g_mdiArea;
}

TForm* TApplication::createForm(const std::function<TForm*()>& make)
{
    std::unique_ptr<TForm> form(make());
    // A fixed border: the window keeps the size its layout gives.
    form->setFixedSize(form->size());
    if (g_mdiArea) {
        // Read before setWidget() reparents the form, after which pos() would be relative to the
        // subwindow.
        const QPoint position = form->pos();
        auto* sub = new QMdiSubWindow;
        sub->setWidget(form.get());
        sub->setWindowFlags(Qt::SubWindow | Qt::WindowTitleHint | Qt::WindowSystemMenuHint |
                            Qt::WindowMinimizeButtonHint | Qt::WindowCloseButtonHint);
        sub->setWindowTitle(form->windowTitle());
        sub->setWindowIcon(form->windowIcon());
        g_mdiArea->addSubWindow(sub);
        sub->adjustSize();
        sub->move(position);
        form->attachSubWindow(sub);
        try {
            form->FormCreate(form.get());
        } catch (...) {
            // The subwindow is the form's parent by now: without the release, the unique_ptr would
            // delete the form a second time.
            form.release();
            delete sub; // takes the form with it
            throw;
        }
        return form.release();
    }
    form->FormCreate(form.get());
    return form.release();
}

namespace Screen {
void setHourGlass()
{
    QApplication::setOverrideCursor(Qt::WaitCursor);
}

void setDefault()
{
    // Empties Qt's whole override stack, so one call undoes any number of setHourGlass() calls.
    while (QApplication::overrideCursor())
        QApplication::restoreOverrideCursor();
}
} // namespace Screen
