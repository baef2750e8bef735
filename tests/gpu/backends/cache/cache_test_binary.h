#pragma once

#include "gpu/backends/cache/program_blob.h"

#include <cstddef>
#include <cstdint>

namespace me::test {

// A binary that says who wrote it: key, writer and round in its first 16 bytes, then bytes
// that follow from them, so a reader can tell a whole binary from a mix of two.
ProgramBinary markedBinary(std::uint64_t key, std::uint32_t writer, std::uint32_t round,
                           std::size_t size);
// Whether the binary is one that markedBinary made for this key, whole.
bool isWholeMarkedBinary(const ProgramBinary& binary, std::uint64_t key, std::size_t size);

} // namespace me::test
