// The sediment_c plug-in: one model type, oecd_308_C.
#include "kernel/kOSPluginInterface.h"
#include "oecd_308_C.h"

KOS_EXPORT_MODEL_TYPE(oecd_308_C, "oecd_308_C")
