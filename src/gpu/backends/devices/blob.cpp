/*
 * Packs values into a flat byte sequence and takes them out again in the same order. The write
 * methods all end in BlobWriter::write, which puts an 8-byte length before the data. On the
 * reading side take checks and steps over one such record, and the typed reads then judge its
 * content. Since nothing in the blob names a field, writer and reader must agree on the sequence.
 */
#include "gpu/backends/devices/blob.h"

#include <bit>
#include <cstring>
#include <limits>

#include <juce_core/juce_core.h>

namespace me {

static_assert(std::endian::native == std::endian::little, "blobs store numbers as in memory");

// A 4-byte value adds 12 bytes. The data must not lie in this writer's own buffer, because the
// resize may move it.
void BlobWriter::write(const void* data, std::size_t size) {
    const std::size_t start = bytes_.size();
    bytes_.resize(start + sizeof(std::uint64_t) + size);
    const std::uint64_t length = size;
    std::memcpy(bytes_.data() + start, &length, sizeof length);
    // An empty record may come with a null pointer, which memcpy must not be given.
    if (size != 0)
        std::memcpy(bytes_.data() + start + sizeof length, data, size);
}

void BlobWriter::writeString(const std::string& text) {
    write(text.data(), text.size());
}

void BlobWriter::writeWideString(const std::u16string& text) {
    write(text.data(), text.size() * sizeof(char16_t));
}

void BlobWriter::writeText(const juce::String& text) {
    const char* utf8 = text.toRawUTF8();
    // "abc" is stored with length 4, its terminating zero included.
    write(utf8, std::strlen(utf8) + 1);
}

void BlobReader::load(const void* data, std::size_t size) {
    const auto* begin = static_cast<const unsigned char*>(data);
    bytes_.assign(begin, begin + size);
    cursor_ = 0;
    remaining_ = size;
}

// The pointer handed out leads into bytes_ and holds only until the next load.
bool BlobReader::take(const unsigned char*& data, std::uint64_t& length) {
    if (remaining_ < sizeof length)
        return false;
    std::memcpy(&length, bytes_.data() + cursor_, sizeof length);
    cursor_ += sizeof length;
    remaining_ -= sizeof length;
    // Compares with what is left instead of adding to the cursor, so a huge stored length cannot
    // overflow the sum.
    if (length > remaining_)
        return false;
    data = bytes_.data() + cursor_;
    cursor_ += length;
    remaining_ -= length;
    return true;
}

bool BlobReader::read(void* destination, std::size_t size) {
    const unsigned char* data = nullptr;
    std::uint64_t length = 0;
    // By the time the length is compared, take has moved past the record, so the next read starts
    // at the following one.
    if (!take(data, length) || length != size)
        return false;
    if (size != 0)
        std::memcpy(destination, data, size);
    return true;
}

bool BlobReader::readString(std::string& text) {
    text.clear();
    const unsigned char* data = nullptr;
    std::uint64_t length = 0;
    if (!take(data, length))
        return false;
    text.assign(reinterpret_cast<const char*>(data), length);
    return true;
}

bool BlobReader::readWideString(std::u16string& text) {
    text.clear();
    const unsigned char* data = nullptr;
    std::uint64_t length = 0;
    if (!take(data, length) || length % sizeof(char16_t) != 0)
        return false;
    text.resize(length / sizeof(char16_t));
    // Copies bytes because the record may start at an address not aligned for char16_t.
    std::memcpy(text.data(), data, length);
    return true;
}

bool BlobReader::readText(juce::String& text) {
    text = {};
    const unsigned char* data = nullptr;
    std::uint64_t length = 0;
    if (!take(data, length))
        return false;
    // Blobs come from other modules: text that is not UTF-8 is refused, not taken over.
    const auto* chars = reinterpret_cast<const char*>(data);
    // Stops at the first zero byte or at the end of the record, so a missing terminator does not
    // lead the scan outside it.
    const std::size_t n = strnlen(chars, length);
    if (n > std::size_t(std::numeric_limits<int>::max()) ||
        !juce::CharPointer_UTF8::isValidString(chars, int(n)))
        return false;
    text = juce::String::fromUTF8(chars, int(n));
    return true;
}

// Bypasses take, so it fits only where the sequence holds 8 bytes without a length.
bool BlobReader::readBareValue64(std::uint64_t& value) {
    if (remaining_ < sizeof value)
        return false;
    std::memcpy(&value, bytes_.data() + cursor_, sizeof value);
    cursor_ += sizeof value;
    remaining_ -= sizeof value;
    return true;
}

} // namespace me
