#pragma once

// The image descriptor moved below the GPU passes, which lay out image buffers with it.
#include "runtime/values/image_desc.h"
