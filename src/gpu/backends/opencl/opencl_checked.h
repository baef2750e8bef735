#pragma once

#include "runtime/errors/error_context.h"

#include <utility>

namespace me {

// The checked OpenCL call: skipped while an error is pending; a result other than CL_SUCCESS is
// reported as the code, under the OpenCL module and the given line.
template <class Call>
bool checkedCl(Call&& call, SourceLine line, TraceScope& scope) {
    return checkHostCall(std::forward<Call>(call), module::kOpenCl, line, scope);
}

} // namespace me
