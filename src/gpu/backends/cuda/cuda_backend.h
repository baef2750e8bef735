#pragma once

#include "gpu/backends/devices/backend_row.h"

namespace me {

// The CUDA back-end's row of the device lists.
BackendRow cudaBackendRow();

} // namespace me
