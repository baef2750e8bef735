#pragma once

#include <compare>
#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <string_view>

namespace me {

// A 30-bit hash with the kind code of its parameter class; 0 = no kind.
struct ParamIdPair {
    std::uint32_t hash = 0;
    std::uint32_t kind = 0;

    constexpr bool hasKind() const { return kind != 0; }
    friend constexpr bool operator==(const ParamIdPair&, const ParamIdPair&) = default;
};

// CRC-32 (reflected 0xEDB88320, as zlib computes it) kept to its low 30 bits.
constexpr std::uint32_t kParamHashMask = 0x3FFFFFFF;
std::uint32_t crc32Update(std::uint32_t crc, std::uint8_t byte);
std::uint32_t parameterNameCrc(const void* data, std::size_t size, bool caseSensitive);
std::uint32_t parameterNameCrc(std::string_view name, bool caseSensitive);
// A null name hashes like the empty name.
std::uint32_t parameterNameCrc(const char* name, bool caseSensitive);
std::uint32_t crc32OfIntBytes(std::int32_t value);

// Decodes one bit field of a six-character id ('A'-'Z' 0-25, 'a'-'z' 26-51, '0'-'9' 52-61,
// '_' 62, '$' 63). Throws std::invalid_argument for any other character or a short id.
std::uint32_t decodeId6(std::string_view id, unsigned shift, std::uint32_t mask, unsigned spacing);
// The {hash, kind} pair that a six-character id declares.
ParamIdPair pairFromId6(std::string_view id);

// Identity of a parameter. Equality and order use only the index and the case-folded name hash.
class ParamKey {
public:
    ParamKey() : ParamKey(0, nullptr, 0) {}
    // The name is not copied: it must outlive the key (a literal, or text the key was parsed from).
    ParamKey(ParamIdPair declared, std::int32_t index, std::string_view name);
    ParamKey(std::int32_t index, const char* name, std::uint32_t kind);

    // "index/name": the index as the C library reads a leading integer (clamped to i32), the name
    // after the first '/' pointing into text, or empty when there is none.
    static ParamKey fromText(const char* text);
    std::string toText() const;

    std::int32_t index() const { return index_; }
    const char* name() const { return name_; }
    std::uint32_t kind() const { return kind_; }
    bool hasKind() const { return kind_ != 0; }
    ParamIdPair declared() const { return declared_; }
    std::uint32_t indexHash() const { return indexHash_; }
    std::uint32_t caseHash() const { return caseHash_; }
    std::uint32_t foldedHash() const { return foldedHash_; }
    ParamIdPair indexHashPair() const { return {indexHash_, kind_}; }
    ParamIdPair caseHashPair() const { return {caseHash_, kind_}; }
    ParamIdPair foldedHashPair() const { return {foldedHash_, kind_}; }

    // The same key with name hashes the host already knows it by.
    ParamKey withNameHashes(std::uint32_t caseHash, std::uint32_t foldedHash) const {
        ParamKey key = *this;
        key.caseHash_ = caseHash;
        key.foldedHash_ = foldedHash;
        return key;
    }

    // The same key under another class's kind code.
    ParamKey withKind(std::uint32_t kind) const {
        ParamKey key = *this;
        key.kind_ = kind;
        return key;
    }

    // The declared id agrees with the class, index and name.
    bool isConsistent() const;
    // Both the index hash and the folded name hash occur among pairs of this key's kind.
    bool isListed(std::span<const ParamIdPair> pairs) const;

    friend bool operator==(const ParamKey& a, const ParamKey& b) {
        return a.index_ == b.index_ && a.foldedHash_ == b.foldedHash_;
    }
    friend std::strong_ordering operator<=>(const ParamKey& a, const ParamKey& b) {
        if (auto c = a.index_ <=> b.index_; c != 0)
            return c;
        return a.foldedHash_ <=> b.foldedHash_;
    }

private:
    ParamIdPair declared_;
    std::uint32_t kind_ = 0;
    std::int32_t index_ = 0;
    std::uint32_t indexHash_ = 0;
    const char* name_ = nullptr;
    std::uint32_t caseHash_ = 0;
    std::uint32_t foldedHash_ = 0;
};

// The key that no registered parameter has: lookups of unknown indexes answer it.
const ParamKey& defaultParamKey();

} // namespace me
