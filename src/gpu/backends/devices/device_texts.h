#pragma once

#include "runtime/text/code_text_table.h"

namespace me {

// The names of the device frameworks (1 OpenCL, 2 CUDA) and of the memory kinds.
const CodeTextTable& deviceFrameworkTexts();
const CodeTextTable& memoryKindTexts();

// Separators of the device-list texts: before each record of a registry's listing, and
// between the usable and the stored device counts of a read list.
inline constexpr char kDeviceListSeparator = '\n';
inline constexpr char kDeviceCountSeparator = '/';

} // namespace me
