/*
 * Checks the hashes, hex texts, blobs and keys of the program cache, mostly by rebuilding the
 * expected value with JUCE's string functions. One hash runs through it all: textHash64 must equal
 * JUCE's 64-bit hash, the checksum must equal that hash of a hex text, and each cache key must
 * equal it for its key text.
 */
#include "gpu/backends/cache/program_blob.h"
#include "gpu/backends/cache/program_cache_constants.h"
#include "gpu/backends/cache/program_cache_keys.h"
#include "gpu/backends/cache/text_hash.h"
#include "registration/build_info.h"
#include "registration/release_versions.h"

#include <gtest/gtest.h>
#include <numeric>

#include <juce_core/juce_core.h>

namespace me {
namespace {

// Bytes count up from 3 and wrap after 255, so the byte at index 253 is 0.
ProgramBinary countingBinary(std::size_t size) {
    ProgramBinary binary(size);
    std::iota(binary.begin(), binary.end(), std::uint8_t{3});
    return binary;
}

std::uint64_t frameworkHash(const juce::String& text) {
    return static_cast<std::uint64_t>(text.hashCode64());
}

juce::String frameworkHex(const void* data, std::size_t size) {
    // Group size 0 leaves out the spaces that JUCE otherwise puts between bytes.
    return juce::String::toHexString(data, static_cast<int>(size), 0);
}

TEST(TextHash, EqualsTheFrameworkHashOfTheText) {
    // Each step is hash * 101 + code point: 97 * 101 + 98 = 9895.
    EXPECT_EQ(textHash64("ab"), 9895u);
    EXPECT_EQ(textHash64(""), 0u);
    // One, two, three and four UTF-8 bytes per code point; the last one is a UTF-16 pair.
    for (const char* text :
         {"ab", "Device 3.0 (build 12)", "caf\xc3\xa9", "\xe2\x82\xac 5", "x\xf0\x9f\x98\x80y"})
        EXPECT_EQ(textHash64(text), frameworkHash(juce::String::fromUTF8(text))) << text;
}

TEST(TextHash, BytesThatAreNoUtf8CountAsTheirValues) {
    // A stray continuation byte, a lead byte cut short by the end, a lead byte before ASCII.
    EXPECT_EQ(textHash64("\x80"), 0x80u);
    // 0xE2 opens a three-byte sequence whose last byte is missing, so the two bytes take a step
    // each instead of sharing one code point.
    EXPECT_EQ(textHash64("a\xe2\x82"), (97u * 101 + 0xE2) * 101 + 0x82);
    EXPECT_EQ(textHash64("\xc3z"), 0xC3u * 101 + 'z');
}

TEST(HexText, TwoLowerCaseDigitsPerByteInMemoryOrder) {
    const std::uint8_t bytes[] = {0x00, 0x0a, 0xff, 0x5c};
    EXPECT_EQ(hexText(bytes), "000aff5c");
    const std::uint32_t packed = kPluginVersion.packed();
    // Bytes run in memory order, so on a little-endian machine 0000031a stands for the value
    // 0x1A030000.
    EXPECT_EQ(hexText(bytesOf(packed)), "0000031a");
    EXPECT_EQ(hexText(bytesOf(packed)), frameworkHex(&packed, sizeof packed).toStdString());
}

TEST(ProgramChecksum, EqualsTheFrameworkHashOfTheHexText) {
    using namespace program_cache;
    const std::uint64_t key = 0x0123456789ABCDEFull;
    const std::uint32_t version = kPluginVersion.packed();
    // Sizes around the four bytes that each step takes.
    for (const std::size_t size : {0u, 1u, 3u, 4u, 5u, 1000u}) {
        const ProgramBinary binary = countingBinary(size);
        const std::uint64_t size64 = size;
        // The order is key, version, size, then binary, with a fixed text after each of the first
        // three. Numbers enter as their bytes in memory: on a little-endian machine the key starts
        // the text as efcdab8967452301.
        const juce::String text = frameworkHex(&key, 8) + juce::String(kChecksumText1.data()) +
                                  frameworkHex(&version, 4) + juce::String(kChecksumText2.data()) +
                                  frameworkHex(&size64, 8) + juce::String(kChecksumText3.data()) +
                                  frameworkHex(binary.data(), binary.size());
        EXPECT_EQ(programChecksum(key, version, binary), frameworkHash(text)) << size;
    }
}

TEST(ProgramBlob, MakeTakesTheBinaryWithVersionAndChecksum) {
    ProgramBlob blob;
    blob.data = countingBinary(4);
    ProgramBinary binary = countingBinary(10);
    // make exchanges the two vectors' contents, so the caller must not expect to find its binary
    // in the argument afterwards.
    const std::uint64_t checksum = blob.make(77, binary);
    EXPECT_EQ(binary.size(), 4u); // the blob's former data
    EXPECT_EQ(blob.data, countingBinary(10));
    EXPECT_EQ(blob.key, 77u);
    EXPECT_EQ(blob.version, kPluginVersion.packed());
    // make leaves storedSize alone: it is still 0 although data now has 10 bytes.
    EXPECT_EQ(blob.storedSize, 0u);
    EXPECT_EQ(checksum, blob.checksum);
    EXPECT_EQ(checksum, programChecksum(77, kPluginVersion.packed(), blob.data));
}

TEST(ProgramBlob, ScramblingTwiceRestoresTheBinaryAndLeavesTheRest) {
    for (const std::size_t size : {15u, 100u * 1024u}) {
        ProgramBinary binary = countingBinary(size);
        ProgramBlob blob;
        blob.make(5, binary);
        const ProgramBlob before = blob;
        scrambleProgramBlob(blob);
        EXPECT_NE(blob.data, before.data) << size;
        EXPECT_EQ(blob.data.size(), size);
        EXPECT_EQ(blob.key, before.key);
        EXPECT_EQ(blob.version, before.version);
        EXPECT_EQ(blob.checksum, before.checksum);
        scrambleProgramBlob(blob);
        EXPECT_EQ(blob.data, before.data) << size;
    }
}

TEST(ProgramCacheKeys, OpenClKeyTextNamesVendorCodeDeviceDriverBuildAndVersion) {
    // The device query hands over zero-terminated texts in buffers of its own size.
    const OpenClDeviceFacts device{0x8086, std::string("Iris Xe\0\0", 9), "31.0.101"};
    // device.name has length 9 here, seven characters and two zero bytes. The expected text holds
    // no zero, so the name has to be cut there.
    const std::string text = openClProgramCacheKeyText(device, "LBle");
    // The vendor is written as four bytes in memory order, lowest first: 0x8086 gives 86 80 00 00.
    EXPECT_EQ(text.substr(0, 8), "86800000");
    EXPECT_EQ(text,
              "86800000%LBle%Iris Xe%31.0.101%" + std::string(kBuildIdentifier) + "%0000031a");
    EXPECT_EQ(openClProgramCacheKey(device, "LBle"),
              frameworkHash(juce::String::fromUTF8(text.c_str())));
    // Every fact counts.
    EXPECT_NE(openClProgramCacheKey(device, "LBlu"), openClProgramCacheKey(device, "LBle"));
    EXPECT_NE(openClProgramCacheKey({0x10DE, device.name, device.driverVersion}, "LBle"),
              openClProgramCacheKey(device, "LBle"));
    EXPECT_NE(openClProgramCacheKey({0x8086, device.name, "31.0.102"}, "LBle"),
              openClProgramCacheKey(device, "LBle"));
}

TEST(ProgramCacheKeys, CudaKeyTextNamesCodeDeviceDriverBuildAndVersion) {
    const std::string text = cudaProgramCacheKeyText("LGeo", std::string("RTX 4000\0", 9), 12080);
    EXPECT_EQ(text, "LGeo%RTX 4000%12080%" + std::string(kBuildIdentifier) + "%0000031a");
    // The name comes without its zero byte here and still gives the hash of the text above, so a
    // trailing zero does not change the key.
    EXPECT_EQ(cudaProgramCacheKey("LGeo", "RTX 4000", 12080),
              frameworkHash(juce::String::fromUTF8(text.c_str())));
    // The driver number is written as signed decimal, so -1 keeps its sign.
    EXPECT_EQ(cudaProgramCacheKeyText("LGeo", "A", -1).substr(0, 8), "LGeo%A%-");
    EXPECT_NE(cudaProgramCacheKey("LGeo", "RTX 4000", 12090),
              cudaProgramCacheKey("LGeo", "RTX 4000", 12080));
}

} // namespace
} // namespace me
