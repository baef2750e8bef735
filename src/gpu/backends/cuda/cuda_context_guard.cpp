/*
 * Pushes a context onto the calling thread's CUDA context stack and pops it again when the guard
 * dies. The two flags separate an attempted push from a successful one: the first blocks further
 * pushes, the second decides whether the destructor pops. Guards on one thread must end in the
 * reverse order of their pushes, since a pop takes whatever is on top.
 */
#include "gpu/backends/cuda/cuda_context_guard.h"

#include "gpu/backends/cuda/cuda_api.h"
#include "gpu/backends/cuda/cuda_device.h"
#include "gpu/backends/cuda/cuda_lines.h"
#include "runtime/errors/error_context.h"
#include "runtime/trace/trace_scope.h"

namespace me {

void CudaContextGuard::push(cuda::CUcontext context) {
    if (tried_)
        return;
    // Set before the call, so a failed push also uses up the single attempt.
    tried_ = true;
    TraceScope scope("CuCP");
    scope.addHandle("Co", static_cast<const void*>(context));
    // Not skipped while an error is pending: the work after it expects its context.
    const cuda::CUresult result = cuda::cudaApi().driver.cuCtxPushCurrent(context);
    if (result != cuda::CUDA_SUCCESS)
        currentErrorContext().report(errorCodeFrom(result), kNoDetail, module::kCudaDriver,
                                     cuda_line::kPushCurrent, scope);
    pushed_ = result == cuda::CUDA_SUCCESS;
}

void CudaContextGuard::pushDevice(const CudaDevice& device) {
    push(device.computeContext);
}

CudaContextGuard::~CudaContextGuard() {
    TraceScope scope("CuCO");
    if (!pushed_) {
        scope.addChar("Co", '-');
        return;
    }
    // A failed pop is traced but never becomes the caller's error.
    const ErrorScope errors(PendingError::kDrop);
    cuda::CUcontext popped = nullptr;
    const cuda::CUresult result = cuda::cudaApi().driver.cuCtxPopCurrent(&popped);
    if (result != cuda::CUDA_SUCCESS)
        currentErrorContext().report(errorCodeFrom(result), kNoDetail, module::kCudaDriver,
                                     cuda_line::kPopCurrent, scope);
    scope.addHandle("Co", static_cast<const void*>(popped));
}

} // namespace me
