#pragma once

#include "gpu/backends/cuda/cuda_abi.h"

namespace me {

class CudaDevice;

// Makes a CUDA context current on the calling thread for the life of the scope, and pops it
// at the end. Pushes at most once; a failed push is reported and pops nothing.
class CudaContextGuard {
public:
    CudaContextGuard() = default;
    virtual ~CudaContextGuard();
    CudaContextGuard(const CudaContextGuard&) = delete;
    CudaContextGuard& operator=(const CudaContextGuard&) = delete;

    void push(cuda::CUcontext context);
    // The device's compute context.
    void pushDevice(const CudaDevice& device);
    void pushIfSet(cuda::CUcontext context) {
        if (context)
            push(context);
    }
    bool pushed() const { return pushed_; }

private:
    bool pushed_ = false;
    bool tried_ = false;
};

} // namespace me
