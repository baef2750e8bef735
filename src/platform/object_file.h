#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <sys/types.h>

namespace me::platform {

// Named objects shared by the processes of one user (locks, events, shared sections) are files
// in the object folder (Setting::kObjectFolder). Every user of an object holds a lock on its
// file: a shared lock while it maps a section, an exclusive one while it holds a named lock.
// The kernel drops those locks when a process dies, so a file that nobody has locked is unused
// and may be removed; whoever takes a lock checks afterwards that the name still leads to the
// file it locked, and opens the name again when it does not.

// The object folder, created on first use with mode 0700. Empty when it cannot be made or is
// not safe: not a real folder, owned by another user, or open to other users. The first call
// in a process that finds the folder removes the files that no process uses any more.
std::string objectFolder();

// A name that can stand for a file in the object folder: letters, digits, '-', '_' and '.',
// not starting with '.', at most 200 characters.
bool isValidObjectName(std::string_view name);

enum class ObjectLock { kShared, kExclusive };
enum class ClaimResult { kClaimed, kBusy, kFailed };
// How a name is opened: made when missing; only when it exists; or made anew, after removing a
// leftover that nobody uses (a file in use is refused).
enum class OpenMode { kOpenOrCreate, kExistingOnly, kCreateNew };

// The file of one named object, opened and locked by this object.
class ObjectFile {
public:
    ObjectFile() = default;
    ObjectFile(ObjectFile&& other) noexcept;
    ObjectFile& operator=(ObjectFile&& other) noexcept;
    ObjectFile(const ObjectFile&) = delete;
    ObjectFile& operator=(const ObjectFile&) = delete;
    ~ObjectFile();

    // Opens the object's file without locking it; a file it makes gets mode 0600. False for a
    // bad name, an unsafe folder, a file that is not a regular file of this user, a missing one
    // (kExistingOnly) or one in use (kCreateNew).
    [[nodiscard]] bool open(std::string_view name, OpenMode mode = OpenMode::kOpenOrCreate);
    // Opens the object's file as open() does, unless it is open already, and takes the lock
    // without waiting. Busy: this object or another holder has a lock that excludes this one.
    ClaimResult claim(std::string_view name, ObjectLock lock,
                      OpenMode mode = OpenMode::kOpenOrCreate);
    // Unlocks the file but keeps it open; a later claim of the same name reuses it when the name
    // still leads to it.
    void unlock();
    // Unlocks and closes. When a shared holder finds that nobody else uses the file, it removes
    // it first, so the object ends with its last user.
    void close();

    bool isOpen() const { return fd_ >= 0; }
    bool isLocked() const { return locked_; }
    int fd() const { return fd_; }
    const std::string& path() const { return path_; }

private:
    bool stillNamed() const;
    // Removes the file at path_ unless somebody holds a lock on it; true when it is gone.
    bool removeLeftover() const;

    int fd_ = -1;
    bool locked_ = false;
    ObjectLock lock_ = ObjectLock::kShared;
    dev_t device_ = 0;
    ino_t inode_ = 0;
    std::string name_;
    std::string path_;
};

// Waits on a 32-bit word in a shared mapping until it is no longer `expected`, a wake-up comes,
// or timeoutMs passes (negative: no limit). Spurious returns happen; callers check the word.
void waitOnSharedWord(const void* word, std::uint32_t expected, long timeoutMs);
// Wakes every process and thread waiting on the word.
void wakeSharedWord(const void* word);

} // namespace me::platform
