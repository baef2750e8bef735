/*
 * Keeps named objects as files in one private folder and uses flock on them to tell which are in
 * use. claim() opens the file, locks it without waiting and then checks that the path still leads
 * to the same device and inode, starting over if not. The code that removes files first takes an
 * exclusive lock, so a file somebody has locked stays in place. The folder is swept for unused
 * files once per process. The futex calls at the end let processes wait on words in memory they
 * share.
 */
#include "platform/object_file.h"

#include "platform/process.h"
#include "platform/settings.h"

#include <atomic>
#include <cerrno>
#include <climits>
#include <ctime>
#include <dirent.h>
#include <fcntl.h>
#include <linux/futex.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <unistd.h>
#include <utility>

namespace me::platform {
namespace {

// A lock can be taken while a remover holds the file for the moment it takes to unlink it;
// opening the name again after that is bounded so a misbehaving peer cannot spin us forever.
constexpr int kReopenAttempts = 100;

bool ownedRegularFile(const struct stat& st) {
    return S_ISREG(st.st_mode) && st.st_uid == userId();
}

// An inode number is unique only within its device, so both must match.
bool sameFile(const struct stat& a, const struct stat& b) {
    return a.st_dev == b.st_dev && a.st_ino == b.st_ino;
}

// Removes a file of the folder when no process holds a lock on it.
void removeIfUnused(int folderFd, const char* name) {
    // O_NOFOLLOW makes the open fail on a symbolic link, and O_NONBLOCK keeps it from hanging on a
    // FIFO that has no writer.
    const int fd = ::openat(folderFd, name, O_RDONLY | O_NOFOLLOW | O_CLOEXEC | O_NONBLOCK);
    if (fd < 0)
        return;
    struct stat opened {
    }, named{};
    // The name is compared only after the lock is held. It may have been given to a new file
    // between the open and the lock, and unlinking it then would remove a file that somebody else
    // has just made.
    if (::fstat(fd, &opened) == 0 && ownedRegularFile(opened) &&
        ::flock(fd, LOCK_EX | LOCK_NB) == 0 &&
        ::fstatat(folderFd, name, &named, AT_SYMLINK_NOFOLLOW) == 0 && sameFile(opened, named))
        ::unlinkat(folderFd, name, 0);
    ::close(fd);
}

void removeUnusedFiles(const std::string& folder) {
    const int folderFd = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (folderFd < 0)
        return;
    DIR* dir = ::fdopendir(::dup(folderFd));
    if (dir) {
        while (const dirent* entry = ::readdir(dir))
            if (isValidObjectName(entry->d_name))
                removeIfUnused(folderFd, entry->d_name);
        ::closedir(dir);
    }
    ::close(folderFd);
}

// lstat is used so that a link to a folder is refused. EEXIST from mkdir is accepted because
// another process may have made the folder in between, and the second lstat then judges what is
// there. Mode 0700 & 077 gives 0 and passes, while 0750 & 077 gives 050 and is refused.
bool safeFolder(const std::string& folder) {
    struct stat st {};
    if (::lstat(folder.c_str(), &st) != 0) {
        if (errno != ENOENT || (::mkdir(folder.c_str(), 0700) != 0 && errno != EEXIST) ||
            ::lstat(folder.c_str(), &st) != 0)
            return false;
    }
    return S_ISDIR(st.st_mode) && st.st_uid == userId() && (st.st_mode & 077) == 0;
}

} // namespace

std::string objectFolder() {
    static std::atomic<bool> swept{false};
    std::string folder = settingValue(Setting::kObjectFolder);
    // With a trailing slash lstat would follow a link instead of reporting it. "/" alone is kept.
    while (folder.size() > 1 && folder.back() == '/')
        folder.pop_back();
    if (!safeFolder(folder))
        return {};
    // The exchange lets one thread of the process do the sweep, and only after the folder has
    // passed its checks.
    if (!swept.exchange(true))
        removeUnusedFiles(folder);
    return folder;
}

// Since '/' is not among the allowed characters and a leading '.' is refused, a name can neither
// leave the folder nor be "." or "..".
bool isValidObjectName(std::string_view name) {
    if (name.empty() || name.size() > 200 || name.front() == '.')
        return false;
    for (const char c : name) {
        const bool ok = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') ||
                        (c >= '0' && c <= '9') || c == '-' || c == '_' || c == '.';
        if (!ok)
            return false;
    }
    return true;
}

// A flock lock belongs to the open file, not to this object, so it moves along with the
// descriptor. The source is left with -1, which makes its close() do nothing.
ObjectFile::ObjectFile(ObjectFile&& other) noexcept
    : fd_(std::exchange(other.fd_, -1)), locked_(std::exchange(other.locked_, false)),
      lock_(other.lock_), device_(other.device_), inode_(other.inode_),
      name_(std::move(other.name_)), path_(std::move(other.path_)) {}

ObjectFile& ObjectFile::operator=(ObjectFile&& other) noexcept {
    if (this != &other) {
        close();
        fd_ = std::exchange(other.fd_, -1);
        locked_ = std::exchange(other.locked_, false);
        lock_ = other.lock_;
        device_ = other.device_;
        inode_ = other.inode_;
        name_ = std::move(other.name_);
        path_ = std::move(other.path_);
    }
    return *this;
}

ObjectFile::~ObjectFile() {
    close();
}

bool ObjectFile::open(std::string_view name, OpenMode mode) {
    close();
    if (!isValidObjectName(name))
        return false;
    const std::string folder = objectFolder();
    if (folder.empty())
        return false;
    name_ = name;
    path_ = folder + '/' + name_;
    constexpr int kFlags = O_RDWR | O_NOFOLLOW | O_CLOEXEC | O_NONBLOCK;
    if (mode == OpenMode::kExistingOnly) {
        fd_ = ::open(path_.c_str(), kFlags);
    } else if (mode == OpenMode::kOpenOrCreate) {
        fd_ = ::open(path_.c_str(), kFlags | O_CREAT, 0600);
    } else {
        // O_EXCL succeeds only when this call makes the file. When the name exists, the leftover
        // is removed and the creation tried again, because another process may take the name in
        // between.
        for (int attempt = 0; attempt < kReopenAttempts && fd_ < 0; ++attempt) {
            fd_ = ::open(path_.c_str(), kFlags | O_CREAT | O_EXCL, 0600);
            if (fd_ < 0 && (errno != EEXIST || !removeLeftover()))
                return false;
        }
    }
    if (fd_ < 0)
        return false;
    struct stat st {};
    if (::fstat(fd_, &st) != 0 || !ownedRegularFile(st)) {
        ::close(std::exchange(fd_, -1));
        return false;
    }
    // An open file keeps its identity: kept for the name checks of every claim.
    device_ = st.st_dev;
    inode_ = st.st_ino;
    return true;
}

// Also true when the name has vanished or leads to another file by now: the file that was examined
// is gone from the path, and the caller's next exclusive create finds out what is there.
bool ObjectFile::removeLeftover() const {
    const int fd = ::open(path_.c_str(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC | O_NONBLOCK);
    if (fd < 0)
        return errno == ENOENT; // gone meanwhile: make it again
    struct stat opened {
    }, named{};
    bool removed = false;
    if (::fstat(fd, &opened) == 0 && ownedRegularFile(opened) &&
        ::flock(fd, LOCK_EX | LOCK_NB) == 0) {
        removed = ::lstat(path_.c_str(), &named) != 0 || !sameFile(opened, named) ||
                  ::unlink(path_.c_str()) == 0;
    }
    ::close(fd);
    return removed;
}

bool ObjectFile::stillNamed() const {
    struct stat named {};
    return ::lstat(path_.c_str(), &named) == 0 && named.st_dev == device_ && named.st_ino == inode_;
}

ClaimResult ObjectFile::claim(std::string_view name, ObjectLock lock, OpenMode mode) {
    // An object holds one lock at a time, so a second claim is busy even for the same name and a
    // shared lock.
    if (locked_)
        return ClaimResult::kBusy;
    // A file that is already open cannot serve kCreateNew, which has to make its file anew.
    if (isOpen() && (name_ != name || mode == OpenMode::kCreateNew))
        close();
    for (int attempt = 0; attempt < kReopenAttempts; ++attempt) {
        if (!isOpen() && !open(name, mode))
            return ClaimResult::kFailed;
        const int how = lock == ObjectLock::kExclusive ? LOCK_EX : LOCK_SH;
        // Locks belong to separate opens of a file, so two ObjectFiles in the same process exclude
        // each other just as two processes do.
        if (::flock(fd_, how | LOCK_NB) != 0) {
            if (errno == EWOULDBLOCK || errno == EINTR)
                return ClaimResult::kBusy;
            close();
            return ClaimResult::kFailed;
        }
        // This check must follow the lock. Before it, a remover could still unlink the file, and
        // two processes could then hold locks on different files of the same name.
        if (stillNamed()) {
            locked_ = true;
            lock_ = lock;
            return ClaimResult::kClaimed;
        }
        // Removed (and perhaps made anew) while we opened it: start again with the name.
        ::close(std::exchange(fd_, -1));
    }
    return ClaimResult::kFailed;
}

void ObjectFile::unlock() {
    if (locked_) {
        ::flock(fd_, LOCK_UN);
        locked_ = false;
    }
}

// Of two shared holders, the first to close fails to get the exclusive lock and merely closes; the
// second gets it and unlinks the file. The descriptor is closed last because it carries the lock
// that keeps others out during the unlink. A file held exclusively is left in the folder.
void ObjectFile::close() {
    if (fd_ < 0)
        return;
    // A shared holder that can take the file for itself was its last user.
    if (locked_ && lock_ == ObjectLock::kShared && ::flock(fd_, LOCK_EX | LOCK_NB) == 0 &&
        stillNamed())
        ::unlink(path_.c_str());
    ::close(std::exchange(fd_, -1));
    locked_ = false;
}

// The kernel compares the word with expected before it sleeps, so a change made just before the
// call returns at once instead of being missed. The futex is not marked private, which lets it
// work between processes.
void waitOnSharedWord(const void* word, std::uint32_t expected, long timeoutMs) {
    timespec timeout{};
    timespec* limit = nullptr;
    if (timeoutMs >= 0) {
        // 1500 ms becomes 1 s and 500000000 ns.
        timeout.tv_sec = timeoutMs / 1000;
        timeout.tv_nsec = (timeoutMs % 1000) * 1000000L;
        limit = &timeout;
    }
    ::syscall(SYS_futex, word, FUTEX_WAIT, expected, limit, nullptr, 0);
}

void wakeSharedWord(const void* word) {
    ::syscall(SYS_futex, word, FUTEX_WAKE, INT_MAX, nullptr, nullptr, 0);
}

} // namespace me::platform
