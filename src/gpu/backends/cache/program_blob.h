#pragma once

#include <cstdint>
#include <span>
#include <vector>

#include <juce_core/juce_core.h>

namespace me {

using ProgramBinary = std::vector<std::uint8_t>;

// One compiled program as the cache files it. A file is, little-endian and without padding:
//
//     offset  size  content
//          0     8  key
//          8     4  version (the plug-in's packed version)
//         12     8  checksum of the unscrambled blob
//         20     8  n, the size of the binary
//         28     n  the binary, scrambled
struct ProgramBlob {
    std::uint64_t key = 0;
    std::uint32_t version = 0;
    ProgramBinary data;
    // The size that a file that was read gives for its binary; 0 in a blob made for storing.
    std::uint64_t storedSize = 0;
    std::uint64_t checksum = 0;

    // Takes key and binary (the caller's binary receives the blob's former data) with the
    // plug-in's version and a fresh checksum, which it returns.
    std::uint64_t make(std::uint64_t key, ProgramBinary& binary);
    std::uint64_t freshChecksum() const;
    // Whether the blob read from a file is the current build's program of that key: size,
    // key, checksum and version agree, tested in this order.
    [[nodiscard]] bool isValid(std::uint64_t expectedKey) const;

    // Reads a cache file and unscrambles its binary. False, with nothing allocated for it, when
    // the file is no regular file, is shorter than a header, or has a binary that is empty,
    // above the size limit or not of the size its header gives; and when reading fails.
    [[nodiscard]] bool readFrom(const juce::File& file);
    // Replaces the file's content by the blob, scrambling a copy of the binary on the way.
    [[nodiscard]] bool writeTo(const juce::File& file) const;
};

// The checksum of a blob: the text hash of the hexadecimal digits of key, version, the binary's
// size (as 8 bytes) and every byte of the binary, with fixed texts between the first four.
std::uint64_t programChecksum(std::uint64_t key, std::uint32_t version,
                              std::span<const std::uint8_t> binary);

// Scrambles the binary in place, or unscrambles it: the same call does both. The rest of the
// blob stays as it is.
void scrambleProgramBlob(ProgramBlob& blob);

// Writes a cache file for a binary at hand, as ProgramBlob::make and writeTo would, without
// copying the binary into a blob.
[[nodiscard]] bool writeProgramFile(const juce::File& file, std::uint64_t key,
                                    std::span<const std::uint8_t> binary);

} // namespace me
