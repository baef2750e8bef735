#pragma once

#include "host/host_abi.h"

#include <array>
#include <cstdint>
#include <string>
#include <string_view>

namespace me {

// The host's 176-byte parameter definition record. A new record is a copy of the template: zero
// bytes with the type field -1, the marker of a missing record.
class HostParamRecord {
public:
    static constexpr std::size_t kSize = abi::param::kSize;

    HostParamRecord() {
        bytes_.fill(0);
        set<std::int32_t>(abi::param::kType, abi::param::kTypeNone);
    }
    static HostParamRecord fromBytes(const void* data) {
        HostParamRecord record;
        std::memcpy(record.bytes_.data(), data, kSize);
        return record;
    }
    static const HostParamRecord& templateRecord() {
        static const HostParamRecord record;
        return record;
    }

    unsigned char* data() { return bytes_.data(); }
    const unsigned char* data() const { return bytes_.data(); }

    template <typename T>
    T get(std::size_t offset) const {
        return abi::load<T>(bytes_.data(), offset);
    }
    template <typename T>
    void set(std::size_t offset, T value) {
        abi::store<T>(bytes_.data(), offset, value);
    }
    void orFlags(std::size_t offset, std::uint32_t bits) { abi::orFlags(data(), offset, bits); }

    std::int32_t index() const { return get<std::int32_t>(abi::param::kIndex); }
    std::int32_t type() const { return get<std::int32_t>(abi::param::kType); }
    std::uint32_t uiFlags() const { return get<std::uint32_t>(abi::param::kUiFlags); }
    std::uint32_t flags() const { return get<std::uint32_t>(abi::param::kFlags); }
    bool isValid() const { return type() != abi::param::kTypeNone; }

    // The name field up to its first NUL (never past the field).
    std::string name() const;
    // Stores at most 31 bytes, cut on a UTF-8 boundary, and a NUL.
    void setName(std::string_view name);

    friend bool operator==(const HostParamRecord& a, const HostParamRecord& b) {
        return a.bytes_ == b.bytes_;
    }

private:
    alignas(8) std::array<unsigned char, kSize> bytes_;
};

static_assert(sizeof(HostParamRecord) == abi::param::kSize);

} // namespace me
