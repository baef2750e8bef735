/*
 * Keeps compiled GPU programs on disk, one file per key, and does the file work under a pair of
 * locks. Both load and storeWith take the pair, resolve the folder, touch the file and log the
 * outcome once the locks are gone. The back-end entries only turn device facts and code into a key
 * and pass it down to these two. A busy lock, a failed file operation or a shortage of memory
 * comes back as false, so a caller can go on without the cache.
 */
#include "gpu/backends/cache/program_cache.h"

#include "gpu/backends/cache/cache_file_io.h"
#include "gpu/backends/cache/program_cache_constants.h"
#include "messages/program_cache.h"
#include "platform/user_folders.h"
#include "runtime/text/localized_text.h"
#include "runtime/text/number_text.h"
#include "runtime/threads/kernel_objects.h"
#include "runtime/trace/log.h"

#include <algorithm>
#include <map>
#include <memory>
#include <new>

namespace me {
namespace {

using namespace program_cache;

// Made on first use and never destroyed, so a thread still at work while the process ends
// finds them in place. The named locks are not safe for two threads of one process: whoever
// uses one holds the mutex until it lets the named lock go.
struct ProcessLocks {
    Mutex mutex;
    // One entry per lock letter, made by lock() on first need. The map itself is guarded by the
    // mutex, and caches with the same letter share an entry.
    std::map<char, std::unique_ptr<NamedLock>> named;
};

ProcessLocks& processLocks() {
    static ProcessLocks* const locks = new ProcessLocks;
    return *locks;
}

std::string pathOf(const juce::File& file) {
    return file.getFullPathName().toStdString();
}

void logKeyEvent(StoredMessage message, const ProgramCache& cache, std::uint64_t key,
                 std::uint64_t bytes) {
    // Tested first so that no text is put together while the channel is off.
    if (isLogEnabled(kTraceLogChannel))
        logText(kTraceLogChannel, LocalizedText(message)
                                      .argString('c', cache.fileTag())
                                      .argUInt64('k', key)
                                      .argUInt64('n', bytes));
}

} // namespace

ProgramCache::Lock& ProgramCache::Lock::operator=(Lock&& other) noexcept {
    // Without this test a self-move would let go of the very locks it should keep.
    if (this != &other) {
        // Both old locks go before either member is overwritten. A plain member-by-member move
        // would replace process_ first and could free the mutex while the old named lock is still
        // held.
        release();
        process_ = std::move(other.process_);
        named_ = std::move(other.named_);
    }
    return *this;
}

void ProgramCache::Lock::release() {
    // Once process_ is free another thread may use the same NamedLock, so this thread must be done
    // with it by then.
    named_.release();
    process_.release();
}

ProgramCache::ProgramCache(std::string_view fileTag, std::string_view folderName, char lockLetter)
    : fileTag_(fileTag), folderName_(folderName), lockLetter_(lockLetter),
      root_(applicationDataFolder(0)), lockTimeoutMs_(kLockTimeoutMs) {}

ProgramCache ProgramCache::forCuda() {
    return ProgramCache(kCudaFileTag, kCudaFolderName, kCudaLockLetter);
}

ProgramCache ProgramCache::forOpenCl() {
    return ProgramCache(kOpenClFileTag, kOpenClFolderName, kOpenClLockLetter);
}

ProgramCache& ProgramCache::setRoot(juce::File root) {
    root_ = std::move(root);
    return *this;
}

ProgramCache& ProgramCache::setLockTimeout(long milliseconds) {
    lockTimeoutMs_ = milliseconds;
    return *this;
}

bool ProgramCache::lock(Lock& out) const {
    // Frees what the caller's object still holds. Otherwise a thread that passes in its own held
    // lock would wait below for a mutex it owns itself.
    out.release();
    ProcessLocks& locks = processLocks();
    // Taken before the map is looked at. The time-out is not passed here; it limits only the wait
    // for the named lock.
    ScopedLock process = locks.mutex.lock();
    std::unique_ptr<NamedLock>& named = locks.named[lockLetter_];
    if (!named) {
        // Goes into the map only after create succeeded, so a failure leaves the entry null and
        // the next call tries again.
        auto made = std::make_unique<NamedLock>();
        if (!made->create(kernelObjectName(lockLetter_, kLockKindLetter)))
            return false;
        named = std::move(made);
    }
    ScopedLock held = named->tryLock(lockTimeoutMs_);
    if (!held.ownsLock()) {
        if (isLogEnabled(kTraceLogChannel))
            logText(kTraceLogChannel, LocalizedText(msg::kProgramCacheBusy)
                                          .argString('c', fileTag_)
                                          .argInt64('t', lockTimeoutMs_));
        return false;
    }
    // Only now, with both held, does the caller's object get them. On the earlier returns the
    // locals end in reverse order, so a named lock goes before the mutex here too.
    out.process_ = std::move(process);
    out.named_ = std::move(held);
    return true;
}

bool ProgramCache::folder(bool create, juce::File& out) const {
    // Set before anything can fail, because filePath(key) uses the path even when the result is
    // false.
    out = root_.getChildFile(
        juce::String::fromUTF8(folderName_.data(), static_cast<int>(folderName_.size())));
    const std::string path = pathOf(out);
    return create ? cache_io::makePrivateFolder(path) : cache_io::isFolder(path);
}

juce::File ProgramCache::filePath(std::string_view fileTag, const juce::File& folder,
                                  std::uint64_t key) {
    std::string name(kFileNamePrefix);
    name += decimalText(key);
    name += kFileNameSeparator;
    name += fileTag;
    name += kFileNameSuffix;
    return folder.getChildFile(juce::String::fromUTF8(name.data(), static_cast<int>(name.size())));
}

juce::File ProgramCache::filePath(std::uint64_t key) const {
    juce::File dir;
    (void)folder(false, dir); // the path, whether or not the folder is there yet
    return filePath(fileTag_, dir, key);
}

bool ProgramCache::load(std::uint64_t key, ProgramBlob& out) const {
    bool found = false;
    try {
        Lock held;
        juce::File dir;
        // The order counts: the lock comes before any look at the disk, and the checks of isValid
        // need the fields that readFrom has filled. The lock is held until the try block ends.
        found = lock(held) && folder(false, dir) && out.readFrom(filePath(fileTag_, dir, key)) &&
                out.isValid(key);
    } catch (const std::bad_alloc&) {
        // The binary's buffer can be as large as the size limit allows, so running out of memory
        // is treated as a miss.
        found = false;
    }
    // A file can be read completely and still fail isValid. Clearing the blob keeps such data from
    // the caller and makes the logged size of a miss 0.
    if (!found)
        out = ProgramBlob();
    logKeyEvent(found ? msg::kProgramCacheLoaded : msg::kProgramCacheMissed, *this, key,
                out.data.size());
    return found;
}

// The shared path of both stores: write gets the target file and returns whether it was written,
// while locking, folder creation, clean-up and logging stay here. The bytes value is only logged.
template <typename Write>
bool ProgramCache::storeWith(std::uint64_t key, std::uint64_t bytes, Write write) const {
    bool stored = false;
    try {
        Lock held;
        juce::File dir;
        if (lock(held) && folder(true, dir)) {
            const juce::File file = filePath(fileTag_, dir, key);
            stored = write(file);
            // Done while the lock is still held, so that what a failed write left behind is not
            // taken for an entry by the next process.
            if (!stored)
                cache_io::removeRegularFile(pathOf(file));
        }
    } catch (const std::bad_alloc&) {
        stored = false;
    }
    logKeyEvent(stored ? msg::kProgramCacheStored : msg::kProgramCacheNotStored, *this, key, bytes);
    return stored;
}

bool ProgramCache::store(const ProgramBlob& blob) const {
    // Key, version and checksum are written as the blob carries them, so it must have been filled
    // by make or by a successful read.
    return storeWith(blob.key, blob.data.size(),
                     [&](const juce::File& file) { return blob.writeTo(file); });
}

bool ProgramCache::storeBinary(std::uint64_t key, std::span<const std::uint8_t> binary) const {
    return storeWith(key, binary.size(),
                     [&](const juce::File& file) { return writeProgramFile(file, key, binary); });
}

bool ProgramCache::loadCuda(const CudaDeviceFacts& device, std::string_view code,
                            ProgramBinary& out) const {
    ProgramBlob blob;
    // On a miss out keeps its former content, whereas loadOpenCl hands back an emptied blob.
    if (!load(cudaProgramCacheKey(code, device.name, device.driverVersion), blob))
        return false;
    out = std::move(blob.data);
    return true;
}

bool ProgramCache::storeCuda(const CudaDeviceFacts& device, std::string_view code,
                             std::span<const std::uint8_t> binary) const {
    return storeBinary(cudaProgramCacheKey(code, device.name, device.driverVersion), binary);
}

bool ProgramCache::loadOpenCl(const OpenClDeviceFacts& device, std::string_view code,
                              ProgramBlob& out) const {
    return load(openClProgramCacheKey(device, code), out);
}

bool ProgramCache::storeOpenCl(const OpenClDeviceFacts& device, std::string_view code,
                               std::span<const std::uint8_t> binary) const {
    return storeBinary(openClProgramCacheKey(device, code), binary);
}

void ProgramCache::storeOpenClBinaries(std::span<const OpenClDeviceFacts> devices,
                                       std::span<const ProgramBinary> binaries,
                                       std::string_view code) const {
    // Surplus entries on either side are ignored: three devices with two binaries store two files.
    // Each store takes and frees the lock by itself, so other processes can get in between, and
    // one failure does not stop the rest.
    const std::size_t count = std::min(devices.size(), binaries.size());
    for (std::size_t i = 0; i < count; ++i)
        storeOpenCl(devices[i], code, binaries[i]);
}

} // namespace me
