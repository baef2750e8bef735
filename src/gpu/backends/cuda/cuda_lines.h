#pragma once

#include "runtime/errors/error_ids.h"

namespace me::cuda_line {

// Runtime calls.
inline constexpr SourceLine kDeviceSynchronize{122};
inline constexpr SourceLine kMalloc{134};
inline constexpr SourceLine kHostAlloc{152};
inline constexpr SourceLine kFree{177};
inline constexpr SourceLine kFreeHost{182};
inline constexpr SourceLine kMemcpyAsync{197};
inline constexpr SourceLine kMemcpy{199};
// Texture objects and reads.
inline constexpr SourceLine kCreateTextureObject{59};
inline constexpr SourceLine kReleaseTextureObject{67};
inline constexpr SourceLine kReadTexture{82};
inline constexpr SourceLine kUpdateTextureObject{90};
// Launches.
inline constexpr SourceLine kLaunchLastError{138};
inline constexpr SourceLine kLaunchSynchronize{141};
// Driver calls of the context guard.
inline constexpr SourceLine kPopCurrent{19};
inline constexpr SourceLine kPushCurrent{34};
// Driver calls of programs.
inline constexpr SourceLine kLaunchKernel{135};
inline constexpr SourceLine kLinkCreate{249};
inline constexpr SourceLine kLinkAddData{250};
inline constexpr SourceLine kLinkComplete{251};
inline constexpr SourceLine kModuleLoad{287};
inline constexpr SourceLine kGetKernel8{310};
inline constexpr SourceLine kGetKernel16{311};
// No PTX image for the device (the shader execution's module).
inline constexpr SourceLine kNoPtxImage{202};

} // namespace me::cuda_line
