#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace me {

// A text compiled into the plug-in: records {flags, language, u32 length (little-endian),
// payload} laid end to end, per-language records first and the language-0 record last.
// Everything after each flags byte is scrambled; flag bit 7 marks a zlib-compressed payload.
// The view is bounded, so a malformed run of records ends the walk instead of overrunning.
struct StoredMessage {
    const std::uint8_t* data = nullptr;
    std::size_t size = 0;
};

inline constexpr std::uint8_t kStoredCompressedFlag = 0x80;
inline constexpr std::size_t kStoredRecordHeaderSize = 6;

struct StoredMessageRecord {
    std::size_t offset = 0;        // of the record's flags byte
    std::size_t payloadOffset = 0; // of the first payload byte
    std::uint32_t length = 0;      // payload bytes, as stored
    bool compressed = false;
};

// The first record whose language is `language` or 0; none when the records end (or are cut
// short) before such a record.
std::optional<StoredMessageRecord> findStoredMessageRecord(StoredMessage message,
                                                           std::uint8_t language);

// The text of the first matching record, unscrambled and inflated; empty when none matches.
std::string loadStoredMessage(StoredMessage message, std::uint8_t language);

// What could be inflated of a zlib stream (window bits 15); a damaged stream gives its prefix.
std::string inflateStoredPayload(std::string_view payload);
// A zlib stream of the bytes, level 9, window bits 15.
std::string deflateStoredPayload(std::string_view bytes);

// The writer's side, used by the build-time generator and by tests. `salt` (7 bits) goes into
// the flags byte and so varies the scrambling between records.
enum class StoredCompression { kNever, kWhenSmaller };
void appendStoredRecord(std::vector<std::uint8_t>& out, std::uint8_t language,
                        std::string_view text, std::uint8_t salt,
                        StoredCompression compression = StoredCompression::kWhenSmaller);

} // namespace me
