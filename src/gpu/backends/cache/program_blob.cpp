/*
 * Stores a compiled GPU program in a file with a header of key, version, checksum and size,
 * followed by the scrambled binary. make fills a blob from a fresh binary and writeTo saves it;
 * writeProgramFile does the same for a binary that needs no blob. readFrom checks only the sizes
 * before it unscrambles the data, so callers follow it with isValid, which checks key, version and
 * checksum. The checksum covers the plain binary, so the data must be unscrambled when it is
 * computed.
 */
#include "gpu/backends/cache/program_blob.h"

#include "gpu/backends/cache/cache_file_io.h"
#include "gpu/backends/cache/program_cache_constants.h"
#include "gpu/backends/cache/text_hash.h"
#include "registration/release_versions.h"

#include <algorithm>
#include <array>
#include <new>
#include <vector>

namespace me {
namespace {

using namespace program_cache;

struct FileHeader {
    std::uint64_t key = 0;
    std::uint32_t version = 0;
    std::uint64_t checksum = 0;
    std::uint64_t size = 0;
};

using HeaderBytes = std::array<std::uint8_t, kHeaderBytes>;

// The binary is const, so it is scrambled in a copy; working in chunks keeps that copy small.
constexpr std::size_t kChunkBytes = 1 << 16;

template <typename Number>
void putLittleEndian(std::uint8_t* out, Number value) {
    for (std::size_t i = 0; i < sizeof(Number); ++i)
        out[i] = static_cast<std::uint8_t>(value >> (8 * i));
}

template <typename Number>
Number getLittleEndian(const std::uint8_t* in) {
    Number value = 0;
    for (std::size_t i = 0; i < sizeof(Number); ++i)
        value |= static_cast<Number>(in[i]) << (8 * i);
    return value;
}

// Fields are packed at offsets 0, 8, 12 and 20 without the padding the struct has in memory, so
// the struct cannot be copied out whole. decode must use the same offsets.
HeaderBytes encode(const FileHeader& header) {
    HeaderBytes bytes{};
    putLittleEndian(bytes.data(), header.key);
    putLittleEndian(bytes.data() + 8, header.version);
    putLittleEndian(bytes.data() + 12, header.checksum);
    putLittleEndian(bytes.data() + 20, header.size);
    return bytes;
}

FileHeader decode(const HeaderBytes& bytes) {
    return {getLittleEndian<std::uint64_t>(bytes.data()),
            getLittleEndian<std::uint32_t>(bytes.data() + 8),
            getLittleEndian<std::uint64_t>(bytes.data() + 12),
            getLittleEndian<std::uint64_t>(bytes.data() + 20)};
}

// The low byte of a product depends only on the low bytes of its factors, so 256 entries serve
// every position.
constexpr std::array<std::uint8_t, 256> kScrambleBytes = [] {
    std::array<std::uint8_t, 256> bytes{};
    for (std::size_t i = 0; i < bytes.size(); ++i)
        bytes[i] = static_cast<std::uint8_t>(i * kScrambleFactor);
    return bytes;
}();

// Byte i of the whole binary, at position i - firstIndex of the span.
void scrambleBytes(std::span<std::uint8_t> bytes, std::uint64_t firstIndex) {
    // XOR undoes itself, so the same call scrambles and unscrambles. The index must count from the
    // start of the binary: byte 300 uses entry 44 whichever chunk it is in.
    for (std::size_t j = 0; j < bytes.size(); ++j)
        bytes[j] ^= kScrambleBytes[(firstIndex + j) & 0xFF];
}

bool writeFile(const juce::File& file, const FileHeader& header,
               std::span<const std::uint8_t> binary) {
    // The same limit as in readFrom, so no file is written that could not be read back.
    if (binary.size() > kMaxBinaryBytes)
        return false;
    return cache_io::replaceFile(file.getFullPathName().toStdString(), [&](int fd) {
        const HeaderBytes head = encode(header);
        if (!cache_io::writeAll(fd, head.data(), head.size()))
            return false;
        // A binary of 150000 bytes goes out as 65536, 65536 and 18928. An empty one gives an empty
        // chunk, but then the loop does not run.
        std::vector<std::uint8_t> chunk(std::min<std::size_t>(binary.size(), kChunkBytes));
        for (std::size_t offset = 0; offset < binary.size(); offset += chunk.size()) {
            const std::size_t length = std::min(chunk.size(), binary.size() - offset);
            std::copy_n(binary.data() + offset, length, chunk.data());
            scrambleBytes(std::span(chunk.data(), length), offset);
            if (!cache_io::writeAll(fd, chunk.data(), length))
                return false;
        }
        return true;
    });
}

} // namespace

// The order of the parts and the texts between them belong to the file format: a change makes
// stored files fail isValid.
std::uint64_t programChecksum(std::uint64_t key, std::uint32_t version,
                              std::span<const std::uint8_t> binary) {
    const std::uint64_t size = binary.size();
    return TextHash64()
        .addHex(bytesOf(key))
        .addText(kChecksumText1)
        .addHex(bytesOf(version))
        .addText(kChecksumText2)
        .addHex(bytesOf(size))
        .addText(kChecksumText3)
        .addHex(binary)
        .value();
}

std::uint64_t ProgramBlob::make(std::uint64_t newKey, ProgramBinary& binary) {
    key = newKey;
    version = kPluginVersion.packed();
    // The caller's binary receives whatever the blob held before.
    data.swap(binary);
    storedSize = 0;
    // Comes last, since it hashes the key, version and data set above.
    checksum = freshChecksum();
    return checksum;
}

std::uint64_t ProgramBlob::freshChecksum() const {
    return programChecksum(key, version, data);
}

bool ProgramBlob::isValid(std::uint64_t expectedKey) const {
    // The cheap comparisons come first, so a blob with the wrong size or key is not hashed.
    return data.size() == storedSize && key == expectedKey && freshChecksum() == checksum &&
           version == kPluginVersion.packed();
}

bool ProgramBlob::readFrom(const juce::File& file) {
    *this = ProgramBlob();
    cache_io::RegularFileReader reader(file.getFullPathName().toStdString());
    HeaderBytes head{};
    // The size is tested before the subtraction, which would wrap around for a file shorter than
    // the header.
    if (!reader.isOpen() || reader.size() < kHeaderBytes ||
        reader.size() - kHeaderBytes > kMaxBinaryBytes || !reader.read(head.data(), head.size()))
        return false;
    const FileHeader header = decode(head);
    key = header.key;
    version = header.version;
    checksum = header.checksum;
    storedSize = header.size;
    // The size field is believed only when the file bears it out.
    const std::uint64_t length = reader.size() - kHeaderBytes;
    if (length == 0 || storedSize != length)
        return false;
    try {
        data.resize(static_cast<std::size_t>(length));
    } catch (const std::bad_alloc&) {
        return false;
    }
    // Fails when the file has become shorter since it was opened.
    if (!reader.read(data.data(), data.size())) {
        data.clear();
        return false;
    }
    scrambleProgramBlob(*this);
    return true;
}

bool ProgramBlob::writeTo(const juce::File& file) const {
    // Passes the plain data and the checksum as stored; the blob itself stays unscrambled.
    return writeFile(file, {key, version, checksum, data.size()}, data);
}

void scrambleProgramBlob(ProgramBlob& blob) {
    scrambleBytes(blob.data, 0);
}

bool writeProgramFile(const juce::File& file, std::uint64_t key,
                      std::span<const std::uint8_t> binary) {
    const std::uint32_t version = kPluginVersion.packed();
    return writeFile(file, {key, version, programChecksum(key, version, binary), binary.size()},
                     binary);
}

} // namespace me
