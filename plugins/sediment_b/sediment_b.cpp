// The sediment_b plug-in: one model type, oecd_308_B.
#include "kernel/kOSPluginInterface.h"
#include "oecd_308_B.h"

KOS_EXPORT_MODEL_TYPE(oecd_308_B, "oecd_308_B")
