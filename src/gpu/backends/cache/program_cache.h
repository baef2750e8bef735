#pragma once

#include "gpu/backends/cache/program_blob.h"
#include "gpu/backends/cache/program_cache_keys.h"
#include "platform/lock.h"

#include <cstdint>
#include <span>
#include <string>
#include <string_view>

#include <juce_core/juce_core.h>

namespace me {

// The per-user cache of compiled GPU programs: one file per key in the cache's folder, read and
// written under a lock that all processes of the user share, one lock per kind of cache. A
// miss, a damaged file or one of another build is never an error and is never reported: the
// caller builds the program and stores it, which replaces the file.
class ProgramCache {
public:
    // Holds the process lock and the cache kind's cross-process lock; lets both go when it
    // ends, the cross-process one first, on the thread that took them.
    class Lock {
    public:
        Lock() = default;
        Lock(Lock&& other) noexcept = default;
        Lock& operator=(Lock&& other) noexcept;
        ~Lock() { release(); }

        bool ownsLock() const { return named_.ownsLock(); }
        void release();

    private:
        friend class ProgramCache;
        ScopedLock process_;
        ScopedLock named_;
    };

    ProgramCache(std::string_view fileTag, std::string_view folderName, char lockLetter);
    static ProgramCache forCuda();
    static ProgramCache forOpenCl();

    // The folder that holds the cache's folder (by default the per-user folder), and how long
    // load and store wait for the lock.
    ProgramCache& setRoot(juce::File root);
    ProgramCache& setLockTimeout(long milliseconds);

    // Takes the cache lock, waiting up to the time-out. Threads of this process wait for one
    // another first; a thread that holds the lock cannot take it again.
    [[nodiscard]] bool lock(Lock& out) const;
    // True only when a valid file of the key was read.
    [[nodiscard]] bool load(std::uint64_t key, ProgramBlob& out) const;
    // Writes the blob's file; true when it was written, which callers that build the program
    // anyway need not ask.
    bool store(const ProgramBlob& blob) const;
    bool storeBinary(std::uint64_t key, std::span<const std::uint8_t> binary) const;
    // The cache's folder: with create false, whether it is there; with create true, whether it
    // is there after making it (mode 0700, with missing parents).
    [[nodiscard]] bool folder(bool create, juce::File& out) const;
    static juce::File filePath(std::string_view fileTag, const juce::File& folder,
                               std::uint64_t key);
    juce::File filePath(std::uint64_t key) const;

    // The back-ends' entries: keys from the device's facts and the program's code. A stored
    // binary stays the caller's, unchanged.
    [[nodiscard]] bool loadCuda(const CudaDeviceFacts& device, std::string_view code,
                                ProgramBinary& out) const;
    bool storeCuda(const CudaDeviceFacts& device, std::string_view code,
                   std::span<const std::uint8_t> binary) const;
    [[nodiscard]] bool loadOpenCl(const OpenClDeviceFacts& device, std::string_view code,
                                  ProgramBlob& out) const;
    bool storeOpenCl(const OpenClDeviceFacts& device, std::string_view code,
                     std::span<const std::uint8_t> binary) const;
    // The binary of each device of one program, device i with binary i.
    void storeOpenClBinaries(std::span<const OpenClDeviceFacts> devices,
                             std::span<const ProgramBinary> binaries, std::string_view code) const;

    const std::string& fileTag() const { return fileTag_; }
    const std::string& folderName() const { return folderName_; }
    char lockLetter() const { return lockLetter_; }

private:
    template <typename Write>
    bool storeWith(std::uint64_t key, std::uint64_t bytes, Write write) const;

    std::string fileTag_;
    std::string folderName_;
    char lockLetter_;
    juce::File root_;
    long lockTimeoutMs_;
};

} // namespace me
