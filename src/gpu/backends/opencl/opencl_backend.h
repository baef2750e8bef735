#pragma once

#include "gpu/backends/devices/backend_row.h"

namespace me {

// The OpenCL back-end's row of the device lists.
BackendRow openClBackendRow();

} // namespace me
