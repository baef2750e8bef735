/*
 * Gives a parameter its identity from index and name, hashed with CRC-32, and decodes and checks
 * the ids declared for it. A ParamKey computes its hashes when it is built; isConsistent and
 * isListed then compare those with declared pairs, while fromText and toText carry index and name
 * through text.
 */
#include "host/records/param_key.h"

#include <array>
#include <climits>
#include <cstdlib>
#include <cstring>
#include <stdexcept>

namespace me {
namespace {

// Each entry is the CRC step for one byte value worked out bit by bit, so crc32Update can take a
// whole byte with one lookup.
constexpr std::array<std::uint32_t, 256> makeCrcTable() {
    std::array<std::uint32_t, 256> table{};
    for (std::uint32_t n = 0; n < 256; ++n) {
        std::uint32_t c = n;
        for (int k = 0; k < 8; ++k)
            c = (c & 1) ? 0xEDB88320u ^ (c >> 1) : c >> 1;
        table[n] = c;
    }
    return table;
}

constexpr auto kCrcTable = makeCrcTable();

int id6Value(char c) {
    if (c >= 'A' && c <= 'Z')
        return c - 'A';
    if (c >= 'a' && c <= 'z')
        return c - 'a' + 26;
    if (c >= '0' && c <= '9')
        return c - '0' + 52;
    if (c == '_')
        return 62;
    if (c == '$')
        return 63;
    return -1;
}

} // namespace

std::uint32_t crc32Update(std::uint32_t crc, std::uint8_t byte) {
    return (crc >> 8) ^ kCrcTable[(crc ^ byte) & 0xFF];
}

std::uint32_t parameterNameCrc(const void* data, std::size_t size, bool caseSensitive) {
    const auto* bytes = static_cast<const std::uint8_t*>(data);
    std::uint32_t crc = 0xFFFFFFFF;
    for (std::size_t i = 0; i < size; ++i) {
        std::uint8_t b = bytes[i];
        // Folding covers only ASCII letters; bytes from 0x80 up hash unchanged in both modes.
        if (!caseSensitive && b >= 'A' && b <= 'Z')
            b = std::uint8_t(b + 0x20);
        crc = crc32Update(crc, b);
    }
    return (crc ^ 0xFFFFFFFF) & kParamHashMask;
}

std::uint32_t parameterNameCrc(std::string_view name, bool caseSensitive) {
    return parameterNameCrc(name.data(), name.size(), caseSensitive);
}

std::uint32_t parameterNameCrc(const char* name, bool caseSensitive) {
    return parameterNameCrc(name, name ? std::strlen(name) : 0, caseSensitive);
}

std::uint32_t crc32OfIntBytes(std::int32_t value) {
    const auto u = static_cast<std::uint32_t>(value);
    // The shifts put the low byte first whatever the machine's byte order, so 1 hashes as the
    // bytes 01 00 00 00.
    const std::uint8_t bytes[4] = {std::uint8_t(u), std::uint8_t(u >> 8), std::uint8_t(u >> 16),
                                   std::uint8_t(u >> 24)};
    return parameterNameCrc(bytes, 4, true);
}

std::uint32_t decodeId6(std::string_view id, unsigned shift, std::uint32_t mask, unsigned spacing) {
    if (id.size() < 6)
        throw std::invalid_argument("parameter id needs six characters");
    std::uint32_t result = 0;
    for (unsigned k = 0; k < 6; ++k) {
        const int v = id6Value(id[k]);
        if (v < 0)
            throw std::invalid_argument("parameter id holds a character outside its alphabet");
        result |= ((std::uint32_t(v) >> shift) & mask) << (k * spacing);
    }
    return result;
}

// The low five bits of each character build the hash and its top bit the kind. In "gBAAAA", g is
// 32 and B is 1, which gives hash 32 (1 << 5) and kind 1.
ParamIdPair pairFromId6(std::string_view id) {
    return {decodeId6(id, 0, 31, 5) & kParamHashMask, decodeId6(id, 5, 1, 1) & 0x3F};
}

// toText reads name_ up to a NUL, so the view must lie over terminated text even though the hashes
// use its length.
ParamKey::ParamKey(ParamIdPair declared, std::int32_t index, std::string_view name)
    : declared_(declared), kind_(declared.kind), index_(index), indexHash_(crc32OfIntBytes(index)),
      name_(name.data()), caseHash_(parameterNameCrc(name, true)),
      foldedHash_(parameterNameCrc(name, false)) {}

ParamKey::ParamKey(std::int32_t index, const char* name, std::uint32_t kind)
    : kind_(kind), index_(index), indexHash_(crc32OfIntBytes(index)), name_(name),
      caseHash_(parameterNameCrc(name, true)), foldedHash_(parameterNameCrc(name, false)) {}

ParamKey ParamKey::fromText(const char* text) {
    static constexpr char kEmpty[] = "";
    if (!text)
        return ParamKey(0, kEmpty, 0);
    // "12/a/b" gives index 12 and name "a/b"; text without a leading number gives index 0.
    long index = std::strtol(text, nullptr, 10);
    if (index > INT32_MAX)
        index = INT32_MAX;
    if (index < INT32_MIN)
        index = INT32_MIN;
    const char* slash = std::strchr(text, '/');
    return ParamKey(std::int32_t(index), slash ? slash + 1 : kEmpty, 0);
}

std::string ParamKey::toText() const {
    std::string text = std::to_string(index_);
    text += '/';
    if (name_)
        text += name_;
    return text;
}

// The declared hash must equal the case-sensitive name hash XORed with the index hash. A key built
// without a declared pair has kind 0 there and never passes.
bool ParamKey::isConsistent() const {
    return declared_.kind != 0 && declared_.kind == kind_ &&
           declared_.hash == (caseHash_ ^ indexHash_);
}

bool ParamKey::isListed(std::span<const ParamIdPair> pairs) const {
    bool indexSeen = false;
    bool nameSeen = false;
    for (const ParamIdPair& pair : pairs) {
        if (pair.kind == 0 || pair.kind != kind_)
            continue;
        // The two hashes may sit in different pairs and in any order, but one pair counts for only
        // one of them.
        if (pair.hash == indexHash_)
            indexSeen = true;
        else if (pair.hash == foldedHash_)
            nameSeen = true;
        if (indexSeen && nameSeen)
            return true;
    }
    return false;
}

const ParamKey& defaultParamKey() {
    static const ParamKey key(INT32_MIN, "", 0);
    return key;
}

} // namespace me
