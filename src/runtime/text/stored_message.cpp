/*
 * Reads and writes the scrambled records that hold message texts. Reading walks from header to
 * header until a language matches, then goes on unscrambling the payload with the scrambler that
 * read the header, and inflates last. Writing runs the other way: compress, then scramble
 * language, length and payload in that order. Both sides share the key table and the state steps,
 * so a change to either makes texts already stored unreadable.
 */
#include "runtime/text/stored_message.h"

#include <array>
#include <limits>
#include <stdexcept>
#include <zlib.h>

namespace me {
namespace {

// A 32-bit xorshift sequence, of which each step gives its top byte as a key. Start value, shifts
// and their order all decide the table.
constexpr std::array<std::uint8_t, 256> makeScramblerKeys() {
    std::array<std::uint8_t, 256> keys{};
    std::uint32_t x = 0x6D2B79F5u;
    for (auto& key : keys) {
        x ^= x << 13;
        x ^= x >> 17;
        x ^= x << 5;
        key = static_cast<std::uint8_t>(x >> 24);
    }
    return keys;
}
constexpr std::array<std::uint8_t, 256> kScramblerKeys = makeScramblerKeys();

// The byte-wise scrambling of stored texts. Each record's plain flags byte picks the start
// state; every byte then moves the state on by its plain value, so equal texts in different
// records scramble differently.
class Scrambler {
public:
    // The factor is odd, so different flags bytes give different start states: 0x00 starts at
    // 0xA7, 0x01 at 0xE2. The compression bit takes part as well.
    explicit constexpr Scrambler(std::uint8_t flags)
        : state_(static_cast<std::uint8_t>(flags * 0x3Bu + 0xA7u)) {}

    constexpr std::uint8_t scramble(std::uint8_t plain) {
        const auto stored = static_cast<std::uint8_t>(plain ^ kScramblerKeys[state_]);
        advance(plain);
        return stored;
    }
    // Recovers the plain byte before advancing, so the state follows the same path as in
    // scramble(). Bytes must therefore be read in order from the language byte on; none can be
    // skipped or read twice.
    constexpr std::uint8_t unscramble(std::uint8_t stored) {
        const auto plain = static_cast<std::uint8_t>(stored ^ kScramblerKeys[state_]);
        advance(plain);
        return plain;
    }

private:
    constexpr void advance(std::uint8_t plain) {
        // Wraps at 256: state 0xA7 and plain byte 0x01 give 837, which is kept as 0x45.
        state_ = static_cast<std::uint8_t>(state_ * 5u + plain + 1u);
    }

    std::uint8_t state_;
};

// After readHeader the scrambler stands just behind the length field, ready for the first payload
// byte.
struct RecordHeader {
    StoredMessageRecord record;
    std::uint8_t language = 0;
    Scrambler scrambler{0};
};

// The header of the record at `offset`, or none when it or its payload runs past the end.
std::optional<RecordHeader> readHeader(StoredMessage message, std::size_t offset) {
    // The offset is compared before it is subtracted; the unsigned difference would wrap for an
    // offset beyond the end.
    if (message.data == nullptr || offset > message.size ||
        message.size - offset < kStoredRecordHeaderSize)
        return std::nullopt;
    const std::uint8_t* p = message.data + offset;
    RecordHeader header;
    header.scrambler = Scrambler(p[0]);
    header.language = header.scrambler.unscramble(p[1]);
    std::uint32_t length = 0;
    // Lowest byte first: plain bytes 2C 01 00 00 give 300.
    for (int i = 0; i < 4; ++i)
        length |= std::uint32_t{header.scrambler.unscramble(p[2 + i])} << (8 * i);
    const std::size_t payloadOffset = offset + kStoredRecordHeaderSize;
    // Comparing with the bytes left avoids a sum that could overflow, and it keeps the next
    // record's offset within the message.
    if (length > message.size - payloadOffset)
        return std::nullopt;
    header.record = {offset, payloadOffset, length, (p[0] & kStoredCompressedFlag) != 0};
    return header;
}

std::optional<RecordHeader> findHeader(StoredMessage message, std::uint8_t language) {
    std::size_t offset = 0;
    while (auto header = readHeader(message, offset)) {
        // A language-0 record matches whatever was asked for, so records behind it are never
        // reached.
        if (header->language == language || header->language == 0)
            return header;
        // Moves on by at least the six header bytes, so the walk ends even over empty payloads.
        offset = header->record.payloadOffset + header->record.length;
    }
    return std::nullopt;
}

} // namespace

std::optional<StoredMessageRecord> findStoredMessageRecord(StoredMessage message,
                                                           std::uint8_t language) {
    if (auto header = findHeader(message, language))
        return header->record;
    return std::nullopt;
}

std::string loadStoredMessage(StoredMessage message, std::uint8_t language) {
    auto header = findHeader(message, language);
    if (!header)
        return {};
    // readHeader has checked the length against the message, so a damaged length cannot ask for
    // more memory than the message has bytes.
    std::string bytes(header->record.length, '\0');
    const std::uint8_t* payload = message.data + header->record.payloadOffset;
    for (std::size_t i = 0; i < bytes.size(); ++i)
        bytes[i] = static_cast<char>(header->scrambler.unscramble(payload[i]));
    return header->record.compressed ? inflateStoredPayload(bytes) : bytes;
}

std::string inflateStoredPayload(std::string_view payload) {
    z_stream stream{};
    if (inflateInit2(&stream, 15) != Z_OK)
        return {};
    stream.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(payload.data()));
    stream.avail_in = static_cast<uInt>(payload.size());
    std::string out;
    std::array<char, 4096> chunk;
    int status = Z_OK;
    // Z_OK means progress with more to come. The stream's end, damaged data and input that runs
    // out (Z_BUF_ERROR) each give another status and end the loop; what was written until then is
    // kept.
    while (status == Z_OK) {
        stream.next_out = reinterpret_cast<Bytef*>(chunk.data());
        stream.avail_out = static_cast<uInt>(chunk.size());
        status = inflate(&stream, Z_NO_FLUSH);
        out.append(chunk.data(), chunk.size() - stream.avail_out);
    }
    inflateEnd(&stream);
    return out;
}

std::string deflateStoredPayload(std::string_view bytes) {
    z_stream stream{};
    if (deflateInit2(&stream, 9, Z_DEFLATED, 15, 8, Z_DEFAULT_STRATEGY) != Z_OK)
        throw std::runtime_error("zlib could not start a stream");
    // deflateBound covers the worst case, so a single Z_FINISH call can complete the stream, and a
    // status other than Z_STREAM_END is a failure.
    std::string out(deflateBound(&stream, static_cast<uLong>(bytes.size())), '\0');
    stream.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(bytes.data()));
    stream.avail_in = static_cast<uInt>(bytes.size());
    stream.next_out = reinterpret_cast<Bytef*>(out.data());
    stream.avail_out = static_cast<uInt>(out.size());
    const int status = deflate(&stream, Z_FINISH);
    out.resize(stream.total_out);
    // Ended before the status is tested, so the throw does not leak zlib's state.
    deflateEnd(&stream);
    if (status != Z_STREAM_END)
        throw std::runtime_error("zlib could not compress a stored text");
    return out;
}

void appendStoredRecord(std::vector<std::uint8_t>& out, std::uint8_t language,
                        std::string_view text, std::uint8_t salt, StoredCompression compression) {
    std::string packed;
    bool compressed = false;
    if (compression == StoredCompression::kWhenSmaller && !text.empty()) {
        packed = deflateStoredPayload(text);
        // Equal size stays plain. Very short texts usually do, since the zlib wrapper alone adds
        // six bytes.
        compressed = packed.size() < text.size();
    }
    const std::string_view payload = compressed ? std::string_view(packed) : text;
    if (payload.size() > std::numeric_limits<std::uint32_t>::max())
        throw std::length_error("a stored text is limited to 4 GiB");
    // The mask keeps bit 7 of the salt out, where it would be read as the compression flag: salt
    // 0xFF with a plain payload gives 0x7F.
    const auto flags =
        static_cast<std::uint8_t>((salt & 0x7Fu) | (compressed ? kStoredCompressedFlag : 0u));
    const auto length = static_cast<std::uint32_t>(payload.size());
    // Needs the finished flags byte, because the reader derives its start state from the same
    // byte. The exceptions for compression and length come before the first push_back, so they
    // leave the output as it was.
    Scrambler scrambler(flags);
    out.push_back(flags);
    out.push_back(scrambler.scramble(language));
    for (int i = 0; i < 4; ++i)
        out.push_back(scrambler.scramble(static_cast<std::uint8_t>(length >> (8 * i))));
    for (char c : payload)
        out.push_back(scrambler.scramble(static_cast<std::uint8_t>(c)));
}

} // namespace me
