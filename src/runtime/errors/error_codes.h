#pragma once

// The error codes that the plug-in reports by name, each beside its message-table row
// (error_tables.cpp), in the tables' order. Codes of host and driver results come from
// errorCodeFrom instead.
#include "runtime/errors/error_ids.h"

namespace me::code {

// Module 10, the runtime.
inline constexpr ErrorCode kDeviceListPending{10002}; // kErrRuntimeDeviceListPending
inline constexpr ErrorCode kDeviceListFailed{10005};  // kErrRuntimeDeviceListFailed
inline constexpr ErrorCode kChannelLock{10009};       // kErrRuntimeChannelLock
inline constexpr ErrorCode kNoMemoryProvider{10013};  // kErrRuntimeMemoryRegistry
inline constexpr ErrorCode kHandshake{10017};         // kErrRuntimeHandshake
inline constexpr ErrorCode kCrash{11000};             // kErrRuntimeCrash
inline constexpr ErrorCode kException{11001};         // kErrRuntimeException
inline constexpr ErrorCode kStall{11002};             // kErrRuntimeStall
inline constexpr ErrorCode kNoInstance{11004};        // kErrRuntimeNoInstance
inline constexpr ErrorCode kHostStall{11007};         // kErrRuntimeHostStall
inline constexpr ErrorCode kHostUnsupported{11016};   // kErrRuntimeHostUnsupported
inline constexpr ErrorCode kCreateFailed{11017};      // kErrRuntimeCreateFailed
inline constexpr ErrorCode kRenderLock{12000};        // kErrRuntimeRenderLock

// Module 40, shader execution.
inline constexpr ErrorCode kShaderMissing{808000};  // kErrGpuPassesShaderMissing
inline constexpr ErrorCode kTextureMissing{808002}; // kErrGpuPassesTextureMissing
inline constexpr ErrorCode kBufferMissing{808003};  // kErrGpuPassesBufferMissing

// Module 210, the host service registry.
inline constexpr std::uint32_t kServiceRefusedBase = 70000; // kErrHostServicesServiceRefused
// A refused service: the base plus the service id.
constexpr ErrorCode serviceRefused(std::uint32_t serviceId) {
    return ErrorCode{kServiceRefusedBase + serviceId};
}
inline constexpr ErrorCode kHostTooOld{71002};         // kErrHostServicesHostTooOld
inline constexpr ErrorCode kNoFrame{71008};            // kErrHostServicesNoFrame
inline constexpr ErrorCode kPixelFormat{71009};        // kErrHostServicesPixelFormat
inline constexpr ErrorCode kNoHostTable{71011};        // kErrHostServicesNoHostTable
inline constexpr ErrorCode kNoValueText{71013};        // kErrHostServicesNoValueText
inline constexpr ErrorCode kHostMode{71014};           // kErrHostServicesHostMode
inline constexpr ErrorCode kZeroSizedReference{71016}; // kErrHostServicesZeroSize
inline constexpr ErrorCode kNotPlaced{71017};          // kErrHostServicesNotPlaced
inline constexpr ErrorCode kGeometry{71020};           // kErrHostServicesGeometry
// A frame rate, time step or frame duration that gives no frame; read by the 71000-71999 row.
inline constexpr ErrorCode kTimeBase{71021}; // kErrHostServicesHostOther

// Module 211, the parameter write-back.
inline constexpr ErrorCode kWriteBackFailed{0x80000000u}; // kErrHostWriteBackFailed

} // namespace me::code
