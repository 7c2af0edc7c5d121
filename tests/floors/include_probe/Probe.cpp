// Off the style on purpose: the check must refuse it.
#include "Probe.h"
#include "Errors.h"
