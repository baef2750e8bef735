/*
 * Answers from the back-end table whether CUDA can be offered, while the third back-end is a fixed
 * no.
 */
#include "gpu/backends/devices/gpu_frameworks.h"

#include "gpu/backends/devices/backend_row.h"

namespace me {

bool isCudaAvailable() {
    const BackendRow row = backendRow(kFrameworkCuda);
    return row.isAvailable && row.isAvailable();
}

bool isThirdBackendAvailable() {
    return false;
}

} // namespace me
