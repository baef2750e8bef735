#pragma once

// Fields of binary records read and written through their bytes, so that a misaligned field or
// a record laid out by another program never goes through a struct overlay.

#include <cstddef>
#include <cstring>

namespace me::platform {

template <typename T>
T load(const void* base, std::size_t offset) {
    T value;
    std::memcpy(&value, static_cast<const unsigned char*>(base) + offset, sizeof value);
    return value;
}

template <typename T>
void store(void* base, std::size_t offset, T value) {
    std::memcpy(static_cast<unsigned char*>(base) + offset, &value, sizeof value);
}

} // namespace me::platform
