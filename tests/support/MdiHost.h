#pragma once
#include "ui/controls/TApplication.h"
#include "ui/controls/TForm.h"

#include <QMainWindow>
#include <QMdiArea>
#include <QTimer>
#include <memory>

// The host's frame as the controls see it: a main window with an MDI area that forms open in.
class MdiHost
{
public:
    MdiHost();
    ~MdiHost();

    QMdiArea* area() const { return m_area; }
    // Creates the form through the application object, shows it and makes it the active one.
    template <class T> T* open()
    {
        T* form = nullptr;
        TApplication::CreateForm(form);
        show(form);
        return form;
    }
    void show(TForm* form);
    void activate(TForm* form);

private:
    std::unique_ptr<QMainWindow> m_window;
    QMdiArea* m_area;
};

// Closes real modal message boxes once they are up and hold the focus, counting them.
class ModalBoxCloser
{
public:
    ModalBoxCloser();
    int closed = 0;
    bool focusWasInBox = true;

private:
    QTimer m_timer;
};
