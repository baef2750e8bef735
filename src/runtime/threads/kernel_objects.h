#pragma once

#include "platform/lock.h"
#include "platform/object_file.h"

#include <chrono>
#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <mutex>
#include <optional>
#include <span>
#include <string>
#include <string_view>

namespace me {

// What narrows an object's name beyond its user: the plug-in version (only copies of this
// version meet on it) and the process id (only modules of this process meet on it).
struct ObjectNameScope {
    bool process = false;
    bool version = false;
};

// Names of the objects that processes of one user share: a two-letter prefix, the two letters
// of the object, the user suffix, then the plug-in version and the process id when asked for.
std::string kernelObjectName(char first, char second, ObjectNameScope scope = {});
// Eight lower-case hexadecimal digits of the user id, so each user's objects are apart.
std::string userNameSuffix();

class SharedSection;

// A lock across processes and threads: at most one holder, in this or any other process, and
// one object may be shared by threads. A holder that dies releases it with its death. Not
// re-entrant: the holder's second try fails. A release wakes waiters in every process through a
// shared word; waiters still look again every 10 ms, for a holder that died holding it.
class NamedLock final : public Lockable {
public:
    NamedLock() = default;
    NamedLock(const NamedLock&) = delete;
    NamedLock& operator=(const NamedLock&) = delete;
    ~NamedLock() override;

    // Creates the lock of that name or opens the existing one.
    bool create(std::string_view name);
    // Waits up to timeoutMs (negative: no limit) for the lock. The guard holds it only when the
    // wait succeeded; it is empty at once when create failed or was not called.
    ScopedLock tryLock(long timeoutMs);
    void unlock() override;

private:
    // Waits for the claim of the file; the gate is held.
    bool claimFile(const std::optional<std::chrono::steady_clock::time_point>& deadline);
    std::uint32_t* wakeWord() const;
    void openGate();

    // Threads of this process take turns here first: a file lock belongs to the open file, so a
    // second claim through the same descriptor would succeed.
    std::mutex gateMutex_;
    std::condition_variable gateFree_;
    bool gateHeld_ = false;
    platform::ObjectFile file_;
    std::string name_;
    std::unique_ptr<SharedSection> wake_;
};

// A shared memory section mapped into this process. Sizes are those actually mapped; every
// access through bytes(), read() and write() is checked against them.
class SharedSection {
public:
    static constexpr std::uint64_t kMaxSize = 0xFFFFFFFFu;

    SharedSection() = default;
    SharedSection(SharedSection&& other) noexcept { swap(other); }
    SharedSection& operator=(SharedSection&& other) noexcept;
    SharedSection(const SharedSection&) = delete;
    SharedSection& operator=(const SharedSection&) = delete;
    ~SharedSection() { unmap(); }

    // Creates the section with the given size, or opens the existing one as it is, and maps all
    // of it. Sizes of 0 and above kMaxSize are refused. size() then tells what was mapped.
    bool create(std::string_view name, std::uint64_t size);
    // Maps an existing section as it is; false when there is none (or it is empty).
    bool openExisting(std::string_view name);
    // Makes a new section of that size: a leftover that nobody maps is removed first, one that
    // is in use is refused.
    bool createNew(std::string_view name, std::uint64_t size);
    // Unmaps the view and lets the section go; the last process to let it go removes it.
    void unmap();
    void swap(SharedSection& other) noexcept;

    std::byte* view() const { return view_; }
    std::uint64_t size() const { return size_; }
    int handle() const { return file_.fd(); }
    bool isMapped() const { return view_ != nullptr; }

    // The bytes [offset, offset + length), or an empty span when they are not all inside.
    std::span<std::byte> bytes(std::uint64_t offset, std::uint64_t length) const;
    [[nodiscard]] bool read(std::uint64_t offset, void* out, std::uint64_t length) const;
    bool write(std::uint64_t offset, const void* data, std::uint64_t length);

private:
    bool map(std::string_view name, std::uint64_t size, platform::OpenMode mode);
    bool contains(std::uint64_t offset, std::uint64_t length) const;

    std::byte* view_ = nullptr;
    std::uint64_t size_ = 0;
    platform::ObjectFile file_;
};

// A named manual-reset event, created not signalled; once signalled it stays signalled.
class NamedEvent {
public:
    NamedEvent() = default;
    NamedEvent(const NamedEvent&) = delete;
    NamedEvent& operator=(const NamedEvent&) = delete;
    ~NamedEvent() { close(); }

    // Creates or opens the event. A kept-open event stays open until the process ends, whatever
    // happens to this object, so its state outlives it.
    bool create(std::string_view name, bool keepOpen = false);
    void signal();
    // True when the event is signalled within timeoutMs (negative: no limit).
    bool wait(long timeoutMs) const;
    void close();

private:
    SharedSection section_;
    bool keepOpen_ = false;
};

} // namespace me
