// The sediment_a plug-in: one model type, oecd_308_A.
#include "kernel/kOSPluginInterface.h"
#include "oecd_308_A.h"

KOS_EXPORT_MODEL_TYPE(oecd_308_A, "oecd_308_A")
