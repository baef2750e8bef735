/*
 * Checks the on-disk form of cached program binaries and how the cache treats files it cannot use.
 * Stores go through a cache rooted in a temporary folder, and the tests then read the raw file,
 * damage it or load it back. A parameterized suite puts one kind of damage at a time under a key's
 * file name and expects a silent miss. Further tests cover folder creation, a lock held by someone
 * else and the keys built from device facts. The raw offsets used throughout assume a 28-byte
 * header in front of the data.
 */
#include "cache_test_binary.h"
#include "error_capture.h"
#include "gpu/backends/cache/program_cache.h"
#include "gpu/backends/cache/program_cache_constants.h"
#include "registration/release_versions.h"
#include "runtime/threads/kernel_objects.h"
#include "test_support.h"

#include <filesystem>
#include <fstream>
#include <functional>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

namespace me {
namespace {

namespace fs = std::filesystem;
using namespace program_cache;

// The top bit is set, so the decimal file name comes out right only if the key is printed as
// unsigned.
constexpr std::uint64_t kKey = 0xFEDCBA9876543210ull;
constexpr std::uint64_t kOtherKey = 42;

// A file that cannot be opened gives an empty vector, so callers notice it by the size.
std::vector<std::uint8_t> fileBytes(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

void writeBytes(const fs::path& path, const std::vector<std::uint8_t>& bytes) {
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char*>(bytes.data()),
              static_cast<std::streamsize>(bytes.size()));
}

// Copying the bytes avoids a misaligned read, as the 8-byte checksum starts at offset 12. The
// caller must make sure that offset plus the size of Number stays inside the vector.
template <typename Number>
Number numberAt(const std::vector<std::uint8_t>& bytes, std::size_t offset) {
    Number value = 0;
    std::memcpy(&value, bytes.data() + offset, sizeof value);
    return value;
}

// The helpers are public because the damage functions in the parameter list call them from outside
// the class.
class ProgramCacheTest : public ::testing::Test {
public:
    // Every call builds a new cache object on the same root, so a load after a store depends on
    // the file and not on state kept in one object.
    ProgramCache openCl() const {
        return ProgramCache::forOpenCl().setRoot(root()).setLockTimeout(200);
    }
    ProgramCache cuda() const {
        return ProgramCache::forCuda().setRoot(root()).setLockTimeout(200);
    }
    juce::File root() const { return juce::File(juce::String(dir_.path().string())); }
    fs::path folderPath() const { return dir_.path() / std::string(kOpenClFolderName); }
    fs::path pathOf(std::uint64_t key) const {
        return openCl().filePath(key).getFullPathName().toStdString();
    }
    ProgramBinary binary(std::uint64_t key, std::size_t size = 1000) const {
        return test::markedBinary(key, 1, 1, size);
    }
    // Checks the content as well as the result of the load: the bytes must carry the marks of this
    // key and have the full size.
    bool loadsWhole(std::uint64_t key, std::size_t size = 1000) const {
        ProgramBlob blob;
        return openCl().load(key, blob) && test::isWholeMarkedBinary(blob.data, key, size);
    }

protected:
    test::TempDir dir_;
};

// Fixes the file layout: key at 0, version at 8, checksum at 12, data size at 20 and data from 28
// on. Another layout would no longer match the files that the damage cases build by hand.
TEST_F(ProgramCacheTest, FileHoldsHeaderAndScrambledBinaryUnderItsKeysName) {
    const ProgramBinary plain = binary(kKey);
    ASSERT_TRUE(openCl().storeBinary(kKey, plain));
    const fs::path path = pathOf(kKey);
    EXPECT_EQ(path.filename().string(), "program-18364758544493064720_opencl.bin");
    EXPECT_EQ(path.parent_path(), folderPath());

    const std::vector<std::uint8_t> bytes = fileBytes(path);
    ASSERT_EQ(bytes.size(), 1028u);
    EXPECT_EQ(numberAt<std::uint64_t>(bytes, 0), kKey);
    EXPECT_EQ(numberAt<std::uint32_t>(bytes, 8), kPluginVersion.packed());
    // The checksum is taken over the plain binary together with key and version, not over the
    // scrambled bytes in the file.
    EXPECT_EQ(numberAt<std::uint64_t>(bytes, 12),
              programChecksum(kKey, kPluginVersion.packed(), plain));
    // The size field holds 1000, which is 0x3e8, with the low byte first: e8 03 and six zeros.
    EXPECT_EQ(std::vector<std::uint8_t>(bytes.begin() + 20, bytes.begin() + 28),
              (std::vector<std::uint8_t>{0xe8, 0x03, 0, 0, 0, 0, 0, 0}));
    ProgramBinary data(bytes.begin() + 28, bytes.end());
    EXPECT_NE(data, plain);
    // Each byte is XORed with the low byte of its index times the factor, so applying the same
    // step again restores it. Byte 0 is stored unchanged because its product is 0.
    for (std::size_t i = 0; i < data.size(); ++i)
        data[i] ^= static_cast<std::uint8_t>(i * kScrambleFactor);
    EXPECT_EQ(data, plain);

    EXPECT_TRUE(loadsWhole(kKey));
    // The two kinds keep apart.
    ProgramBlob blob;
    EXPECT_FALSE(cuda().load(kKey, blob));
}

TEST_F(ProgramCacheTest, StoreLeavesTheCallersBinaryAndBlobAsTheyWere) {
    const ProgramBinary plain = binary(kKey);
    ProgramBinary copy = plain;
    ProgramBlob blob;
    blob.make(kKey, copy);
    ASSERT_TRUE(openCl().store(blob));
    // The file holds scrambled bytes, so this would fail if store scrambled the blob's data in
    // place and left it that way.
    EXPECT_EQ(blob.data, plain);
    ASSERT_TRUE(openCl().storeBinary(kOtherKey, plain));
    // Storing the same bytes under a second key must leave the first key's file as it was.
    EXPECT_EQ(fileBytes(pathOf(kKey)).size(), 1028u);
    EXPECT_TRUE(loadsWhole(kKey));
}

TEST_F(ProgramCacheTest, MissingFolderIsAMissThatStoreMakesPrivate) {
    ProgramBlob blob;
    EXPECT_FALSE(openCl().load(kKey, blob));
    // A load must not create the folder as a side effect; only a store does that.
    EXPECT_FALSE(fs::exists(folderPath()));
    // Missing parents too.
    const ProgramCache nested = openCl().setRoot(root().getChildFile("a/b"));
    ASSERT_TRUE(nested.storeBinary(kKey, binary(kKey)));
    // Both missing parents are checked as well as the cache folder itself, since each one has to
    // be open to the owner alone.
    for (const fs::path& folder : {dir_.path() / "a", dir_.path() / "a/b",
                                   dir_.path() / "a/b" / std::string(kOpenClFolderName)}) {
        struct stat st {};
        ASSERT_EQ(::stat(folder.c_str(), &st), 0) << folder;
        EXPECT_EQ(st.st_mode & 0777, 0700u) << folder;
    }
    EXPECT_TRUE(nested.load(kKey, blob));
    EXPECT_EQ(test::pendingErrorCode(), 0u);
}

// What may lie under a key's file name. Each is a miss without a report; the next store
// replaces it unless it is a folder, which stays.
struct DamagedFile {
    // The name also becomes the last part of the test's name, so it must be unique in the list and
    // use only letters, digits or underscores.
    const char* name;
    // Runs when the cache folder exists and nothing lies at the path yet. It leaves the damaged
    // item at exactly that path.
    std::function<void(ProgramCacheTest& test, const fs::path& path)> make;
    bool replaced = true;
};

// The bytes of a valid file, which is removed again.
std::vector<std::uint8_t> validFile(const ProgramCache& cache, std::uint64_t key,
                                    const ProgramBinary& binary) {
    // The file comes from a real store, so its checksum and size are right until a case changes
    // them. Removing it leaves the path free for whatever the case puts there.
    EXPECT_TRUE(cache.storeBinary(key, binary));
    const fs::path path = cache.filePath(key).getFullPathName().toStdString();
    std::vector<std::uint8_t> bytes = fileBytes(path);
    fs::remove(path);
    return bytes;
}

class ProgramCacheDamagedTest : public ProgramCacheTest,
                                public ::testing::WithParamInterface<DamagedFile> {};

TEST_P(ProgramCacheDamagedTest, IsASilentMissThatTheNextStoreReplaces) {
    // Several damage functions write straight into the folder without a store, which would
    // otherwise have created it.
    fs::create_directories(folderPath());
    const fs::path path = pathOf(kKey);
    GetParam().make(*this, path);

    ProgramBlob blob;
    // The blob starts with good bytes, so finding it empty afterwards proves that a failed load
    // clears old data instead of leaving it to the caller.
    blob.data = binary(kKey);
    EXPECT_FALSE(openCl().load(kKey, blob));
    EXPECT_TRUE(blob.data.empty());
    EXPECT_EQ(test::pendingErrorCode(), 0u);

    if (GetParam().replaced) {
        ASSERT_TRUE(openCl().storeBinary(kKey, binary(kKey)));
        EXPECT_TRUE(loadsWhole(kKey));
    } else {
        // A folder in the file's place makes the store fail, again without a report, and the
        // folder must survive the attempt.
        EXPECT_FALSE(openCl().storeBinary(kKey, binary(kKey)));
        EXPECT_TRUE(fs::is_directory(path));
    }
    EXPECT_EQ(test::pendingErrorCode(), 0u);
}

std::vector<std::uint8_t> withByte(std::vector<std::uint8_t> bytes, std::size_t at,
                                   std::uint8_t value) {
    // The checked access throws if the offset lies outside the file, so a wrong offset cannot pass
    // unnoticed.
    bytes.at(at) = value;
    return bytes;
}

std::vector<std::uint8_t> withSizeField(std::vector<std::uint8_t> bytes, std::uint64_t size) {
    // Overwrites only the 8-byte size at offset 20. The checksum stays as it was, and the vector
    // must hold at least 28 bytes.
    std::memcpy(bytes.data() + 20, &size, 8);
    return bytes;
}

INSTANTIATE_TEST_SUITE_P(Files, ProgramCacheDamagedTest,
                         ::testing::Values(DamagedFile{"Empty",
                                                       [](auto&, const fs::path& p) {
                                                           writeBytes(p, {});
                                                       }},
                                           DamagedFile{"HeaderCutShort",
                                                       [](auto& t, const fs::path& p) {
                                                           auto bytes = validFile(t.openCl(), kKey,
                                                                                  t.binary(kKey));
                                                           // One byte less than the 28-byte header.
                                                           bytes.resize(27);
                                                           writeBytes(p, bytes);
                                                       }},
                                           DamagedFile{"EmptyBinary",
                                                       [](auto& t, const fs::path& p) {
                                                           ASSERT_TRUE(
                                                               t.openCl().storeBinary(kKey, {}));
                                                           // The store accepts an empty binary and writes a
                                                           // bare header, yet a load of that file has to count
                                                           // as a miss.
                                                           EXPECT_EQ(fs::file_size(p), 28u);
                                                       }},
                                           DamagedFile{"LastByteMissing",
                                                       [](auto& t, const fs::path& p) {
                                                           auto bytes = validFile(t.openCl(), kKey,
                                                                                  t.binary(kKey));
                                                           bytes.pop_back();
                                                           writeBytes(p, bytes);
                                                       }},
                                           DamagedFile{"SizeFieldBelowTheBinary",
                                                       [](auto& t, const fs::path& p) {
                                                           // The field says 999 while 1000 bytes follow. The
                                                           // size has to match the file exactly; otherwise a
                                                           // binary cut by one byte could be handed out.
                                                           writeBytes(
                                                               p, withSizeField(
                                                                      validFile(t.openCl(), kKey,
                                                                                t.binary(kKey)),
                                                                      999));
                                                       }},
                                           DamagedFile{"SizeFieldNearTwoTo64",
                                                       [](auto& t, const fs::path& p) {
                                                           // The field becomes 2^64 - 28. Adding the 28 header
                                                           // bytes wraps around to 0, so a size check that
                                                           // relied on this sum could be fooled.
                                                           writeBytes(
                                                               p, withSizeField(
                                                                      validFile(t.openCl(), kKey,
                                                                                t.binary(kKey)),
                                                                      ~std::uint64_t{0} - 27));
                                                       }},
                                           DamagedFile{"RenamedFromAnotherKey",
                                                       [](auto& t, const fs::path& p) {
                                                           // The file is stored under key 42, but its data
                                                           // carries the marks of kKey. What gives it away is
                                                           // the key in the header, not the content.
                                                           writeBytes(p, validFile(t.openCl(),
                                                                                   kOtherKey,
                                                                                   t.binary(kKey)));
                                                       }},
                                           DamagedFile{"OtherPluginVersion",
                                                       [](auto& t, const fs::path& p) {
                                                           // Key and checksum agree with the other
                                                           // version.
                                                           ProgramBlob blob;
                                                           ProgramBinary data = t.binary(kKey);
                                                           blob.make(kKey, data);
                                                           blob.version = kVersion26_2_0.packed();
                                                           // The checksum covers the version, so it has to be
                                                           // computed after the version has changed. The
                                                           // version is then the only thing that does not fit.
                                                           blob.checksum = blob.freshChecksum();
                                                           ASSERT_TRUE(blob.writeTo(juce::File(
                                                               juce::String(p.string()))));
                                                       }},
                                           DamagedFile{"ChecksumMismatch",
                                                       [](auto& t, const fs::path& p) {
                                                           auto bytes = validFile(t.openCl(), kKey,
                                                                                  t.binary(kKey));
                                                           // Offset 500 is byte 472 of the data. Flipping its
                                                           // lowest bit keeps the header and the length intact,
                                                           // so only the checksum can reveal it.
                                                           writeBytes(p, withByte(bytes, 500,
                                                                                  bytes[500] ^ 1));
                                                       }},
                                           DamagedFile{"BinaryAboveTheLimit",
                                                       [](auto&, const fs::path& p) {
                                                           // Sparse, and consistent with its size
                                                           // field.
                                                           const std::uint64_t size =
                                                               kMaxBinaryBytes + 1;
                                                           std::vector<std::uint8_t> head(28);
                                                           std::memcpy(head.data(), &kKey, 8);
                                                           std::memcpy(head.data() + 20, &size, 8);
                                                           writeBytes(p, head);
                                                           fs::resize_file(p, 28 + size);
                                                       }},
                                           DamagedFile{
                                               "Fifo",
                                               [](auto&, const fs::path& p) {
                                                   // Opening a FIFO for reading normally blocks until a
                                                   // writer appears, so a load that did not guard
                                                   // against this would hang the test.
                                                   ASSERT_EQ(::mkfifo(p.c_str(), 0600), 0);
                                               }},
                                           DamagedFile{"LinkToAValidFile",
                                                       [](auto& t, const fs::path& p) {
                                                           const fs::path target =
                                                               p.parent_path() / "elsewhere.bin";
                                                           // The valid file is first stored at the link's own
                                                           // path and removed again, which leaves that path
                                                           // free for the link. The target's content is good,
                                                           // so the miss must come from the link itself.
                                                           writeBytes(target,
                                                                      validFile(t.openCl(), kKey,
                                                                                t.binary(kKey)));
                                                           fs::create_symlink(target, p);
                                                       }},
                                           DamagedFile{
                                               "Folder",
                                               [](auto&,
                                                  const fs::path& p) { fs::create_directory(p); },
                                               false}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(ProgramCacheTest, LockHeldElsewhereMeansMissAndNoWriteWithoutReport) {
    // The entry exists before the lock is taken, so the miss below is due to the lock and not to
    // an absent file.
    ASSERT_TRUE(openCl().storeBinary(kKey, binary(kKey)));
    // Builds the lock directly under the name that the cache uses. If the letters or the naming
    // differed, the two would not exclude each other and the checks below would fail.
    NamedLock elsewhere;
    ASSERT_TRUE(elsewhere.create(kernelObjectName(kOpenClLockLetter, 'D')));
    const ScopedLock held = elsewhere.tryLock(0);
    ASSERT_TRUE(held.ownsLock());

    ProgramBlob blob;
    EXPECT_FALSE(openCl().load(kKey, blob));
    // A key that has no file yet shows by its absence that nothing was written.
    EXPECT_FALSE(openCl().storeBinary(kOtherKey, binary(kOtherKey)));
    EXPECT_FALSE(fs::exists(pathOf(kOtherKey)));
    ProgramCache::Lock lock;
    EXPECT_FALSE(openCl().lock(lock));
    EXPECT_FALSE(lock.ownsLock());
    EXPECT_EQ(test::pendingErrorCode(), 0u);
    // The other kind has a lock of its own.
    EXPECT_TRUE(cuda().storeBinary(kOtherKey, binary(kOtherKey)));
}

TEST_F(ProgramCacheTest, BackEndEntriesKeyByTheDevicesFacts) {
    const OpenClDeviceFacts gpu{0x1002, "gfx1100", "3581.0"};
    const OpenClDeviceFacts cpu{0x8086, "cpu", "2.1"};
    // The sizes differ, 1000 and 3000 bytes, so binaries assigned to the wrong device would show.
    // Each binary belongs to the device at the same index.
    const std::vector<ProgramBinary> binaries = {binary(1), binary(2, 3000)};
    openCl().storeOpenClBinaries(std::vector{gpu, cpu}, binaries, "LBle");
    ProgramBlob blob;
    ASSERT_TRUE(openCl().loadOpenCl(cpu, "LBle", blob));
    EXPECT_EQ(blob.data, binaries[1]);
    EXPECT_EQ(blob.key, openClProgramCacheKey(cpu, "LBle"));
    ASSERT_TRUE(openCl().loadOpenCl(gpu, "LBle", blob));
    EXPECT_EQ(blob.data, binaries[0]);
    // The program name is part of the key, and one different letter is enough for a miss.
    EXPECT_FALSE(openCl().loadOpenCl(gpu, "LBlu", blob));

    const CudaDeviceFacts card{"RTX 4000", 12080};
    ASSERT_TRUE(cuda().storeCuda(card, "LGeo", binaries[1]));
    ProgramBinary loaded;
    ASSERT_TRUE(cuda().loadCuda(card, "LGeo", loaded));
    EXPECT_EQ(loaded, binaries[1]);
    // The same card with driver version 12090 instead of 12080 must miss, so a driver update does
    // not pick up old binaries.
    EXPECT_FALSE(cuda().loadCuda({"RTX 4000", 12090}, "LGeo", loaded));
    // Ties the store to the public key function: the file must lie at the path made from program
    // name, device name and driver version.
    EXPECT_TRUE(fs::exists(cuda()
                               .filePath(cudaProgramCacheKey("LGeo", "RTX 4000", 12080))
                               .getFullPathName()
                               .toStdString()));
}

} // namespace
} // namespace me
