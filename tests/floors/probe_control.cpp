// A framework control from a floor below the user interface.
#include "ui/controls/TEdit.h"

TEdit* probeControl()
{
    return nullptr;
}
