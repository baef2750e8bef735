#pragma once

namespace me {

// Which back-ends the host interface may offer, by the host's framework codes 0 (CUDA),
// 1 (OpenCL) and 2 (a third framework).
bool isCudaAvailable(); // a CUDA driver that the plug-in can use
bool isOpenClLoaded();  // the OpenCL entry table loaded; does not load it
bool isThirdBackendAvailable();

} // namespace me
