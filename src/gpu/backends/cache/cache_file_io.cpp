/*
 * Reads, replaces and removes cache files through POSIX calls that check what kind of file they
 * meet. RegularFileReader checks the opened descriptor and then reads from it, while replaceFile
 * lets a callback fill a temporary file, usually through writeAll, and renames it into place.
 * Reads and writes share one loop that copes with partial transfers.
 */
#include "gpu/backends/cache/cache_file_io.h"

#include <cerrno>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

namespace me::cache_io {
namespace {

// mkostemp needs the name to end in these six letters and replaces them with a unique text.
constexpr const char* kTemporarySuffix = ".XXXXXX";

// "/a/b" gives "/a", "/a" gives "/", and a bare "a" gives ".".
std::string folderOf(const std::string& path) {
    const std::size_t slash = path.rfind('/');
    return slash == std::string::npos ? std::string(".") : path.substr(0, slash == 0 ? 1 : slash);
}

std::string nameOf(const std::string& path) {
    const std::size_t slash = path.rfind('/');
    return slash == std::string::npos ? path : path.substr(slash + 1);
}

// Moves length bytes through transfer (a read or write call), however many calls it takes;
// false when one fails or moves nothing.
template <typename Byte, typename Transfer>
bool transferAll(Byte* bytes, std::size_t length, Transfer transfer) {
    while (length > 0) {
        const ssize_t n = transfer(bytes, length);
        if (n < 0 && errno == EINTR)
            continue;
        // Zero is the end of the file for a read; going on would loop forever.
        if (n <= 0)
            return false;
        bytes += n;
        length -= static_cast<std::size_t>(n);
    }
    return true;
}

} // namespace

RegularFileReader::RegularFileReader(const std::string& path) {
    const int fd = ::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_NOFOLLOW | O_NOCTTY | O_CLOEXEC);
    if (fd < 0)
        return;
    struct stat st {};
    // Checks the open descriptor, not the path, so the file checked is the one that is read.
    if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode) || st.st_size < 0) {
        ::close(fd);
        return;
    }
    fd_ = fd;
    size_ = static_cast<std::uint64_t>(st.st_size);
}

RegularFileReader::~RegularFileReader() {
    if (fd_ >= 0)
        ::close(fd_);
}

bool RegularFileReader::read(void* out, std::size_t length) {
    return fd_ >= 0 && transferAll(static_cast<unsigned char*>(out), length,
                                   [this](unsigned char* bytes, std::size_t count) {
                                       return ::read(fd_, bytes, count);
                                   });
}

bool writeAll(int fd, const void* data, std::size_t length) {
    return transferAll(
        static_cast<const unsigned char*>(data), length,
        [fd](const unsigned char* bytes, std::size_t count) { return ::write(fd, bytes, count); });
}

bool replaceFile(const std::string& path, const std::function<bool(int fd)>& write) {
    // In the same folder, because rename is a single step only within one file system.
    std::string temporary = folderOf(path) + "/." + nameOf(path) + kTemporarySuffix;
    std::vector<char> pattern(temporary.begin(), temporary.end());
    pattern.push_back('\0');
    const int fd = ::mkostemp(pattern.data(), O_CLOEXEC);
    if (fd < 0)
        return false;
    temporary = pattern.data();
    bool ok = write(fd);
    // Closes first and combines afterwards, so the descriptor is closed even when write failed; a
    // close can also report a late write error.
    ok = ::close(fd) == 0 && ok;
    ok = ok && ::rename(temporary.c_str(), path.c_str()) == 0;
    if (!ok)
        ::unlink(temporary.c_str());
    return ok;
}

void removeRegularFile(const std::string& path) {
    struct stat st {};
    // lstat looks at a link itself, where stat would report the file behind it.
    if (::lstat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode))
        ::unlink(path.c_str());
}

bool isFolder(const std::string& path) {
    struct stat st {};
    return ::stat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

bool makePrivateFolder(const std::string& path) {
    // Ends the recursion: an existing parent succeeds and an empty path fails.
    if (path.empty() || isFolder(path))
        return !path.empty();
    const std::string parent = folderOf(path);
    if (parent != path && !makePrivateFolder(parent))
        return false;
    // Another process may make it at the same moment.
    return ::mkdir(path.c_str(), 0700) == 0 || isFolder(path);
}

} // namespace me::cache_io
