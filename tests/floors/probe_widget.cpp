// Builds only where Qt Widgets is on the include path.
#include <QWidget>

QWidget* probeWidget()
{
    return new QWidget;
}
