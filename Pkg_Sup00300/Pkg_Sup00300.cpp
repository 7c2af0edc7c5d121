// Entry points of the package the host loads for screen SUP00300.
#include "TfrmPedColPrecReg.h"

namespace {
// Runs once when the package is loaded: no window exists yet.
const struct UnitInitialization
{
    UnitInitialization() { boStCriado = false; }
} unitInitialization;
} // namespace

extern "C" PKG_SUP00300_EXPORT void IniProc()
{
    CriaPedColPrecReg();
}
