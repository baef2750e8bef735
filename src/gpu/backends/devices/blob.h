#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace juce {
class String;
}

namespace me {

// Flat byte blobs of records, each an 8-byte little-endian length followed by that many bytes,
// written and read back in the same order by code that knows the sequence. No header, no tags.
class BlobWriter {
public:
    explicit BlobWriter(std::int32_t blockId = 0) : blockId_(blockId) {}

    void write(const void* data, std::size_t size);
    template <typename T>
    void writeRaw(const T& value) {
        write(&value, sizeof value);
    }
    void writeString(const std::string& text);
    void writeWideString(const std::u16string& text);
    // The UTF-8 bytes and one terminating zero byte.
    void writeText(const juce::String& text);
    void writeValue64(std::uint64_t value) { writeRaw(value); }

    std::size_t size() const { return bytes_.size(); }
    const std::vector<unsigned char>& bytes() const { return bytes_; }
    std::int32_t blockId() const { return blockId_; }

private:
    std::vector<unsigned char> bytes_;
    std::int32_t blockId_;
};

// Walks its own copy of a blob. Every prefixed read takes one record and returns false when
// the blob has no complete record left; a failed read leaves its target empty or untouched.
class BlobReader {
public:
    explicit BlobReader(std::int32_t blockId = 0) : blockId_(blockId) {}

    void load(const void* data, std::size_t size);
    void load(const std::vector<unsigned char>& bytes) { load(bytes.data(), bytes.size()); }

    // Takes a record of exactly `size` bytes. A record of another length is consumed and
    // refused, and nothing is written to the destination.
    bool read(void* destination, std::size_t size);
    template <typename T>
    bool readRaw(T& value) {
        return read(&value, sizeof value);
    }
    bool readString(std::string& text);
    // An odd length is consumed and refused.
    bool readWideString(std::u16string& text);
    bool readText(juce::String& text);
    bool readValue64(std::uint64_t& value) { return readRaw(value); }
    // The next 8 bytes themselves, without a length.
    bool readBareValue64(std::uint64_t& value);

    std::uint64_t remaining() const { return remaining_; }
    std::size_t cursor() const { return cursor_; }
    std::int32_t blockId() const { return blockId_; }

private:
    // The next record's bytes; false when none is complete (the length stays consumed when
    // it was there).
    bool take(const unsigned char*& data, std::uint64_t& length);

    std::vector<unsigned char> bytes_;
    std::size_t cursor_ = 0;
    std::uint64_t remaining_ = 0;
    std::int32_t blockId_;
};

} // namespace me
