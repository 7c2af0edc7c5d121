#pragma once
#include "FrameworkExport.h"
#include "ui/controls/TForm.h"

#include <QPointer>
#include <functional>

class QMdiArea;

// The application object screens create their windows through. The host gives it its MDI area;
// without one (tests, headless runs) windows are top-level.
class FRAMEWORK_EXPORT TApplication
{
public:
    static void setMdiArea(QMdiArea* area);
    static QMdiArea* mdiArea();

    // Creates a form, places it and runs its create step. A create step that throws destroys the
    // half-made form and passes the error on; ref is then left as it was.
    template <class T>
    static void CreateForm(T*& ref)
    {
        ref = static_cast<T*>(createForm([] { return new T; }));
    }
    template <class T>
    static void CreateForm(QPointer<T>& ref)
    {
        ref = static_cast<T*>(createForm([] { return new T; }));
    }

    static TForm* createForm(const std::function<TForm*()>& make);
};

// The screen cursor: the hourglass while something long runs.
namespace Screen {
FRAMEWORK_EXPORT void setHourGlass();
FRAMEWORK_EXPORT void setDefault();
// Shows the hourglass for a scope, restored on every path.
class FRAMEWORK_EXPORT HourGlass
{
public:
    HourGlass() { setHourGlass(); }
    ~HourGlass() { setDefault(); }
    HourGlass(const HourGlass&) = delete;
    HourGlass& operator=(const HourGlass&) = delete;
};
} // namespace Screen
