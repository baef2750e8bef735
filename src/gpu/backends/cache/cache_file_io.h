#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>

// File access for a folder whose files are outside input: nothing here waits on a FIFO or a
// device planted under a file's name, follows a link, or replaces anything but a file.
namespace me::cache_io {

// A regular file opened for reading, or nothing.
class RegularFileReader {
public:
    // Opens the file without waiting and keeps it only when it is a regular file (not a link).
    explicit RegularFileReader(const std::string& path);
    ~RegularFileReader();
    RegularFileReader(const RegularFileReader&) = delete;
    RegularFileReader& operator=(const RegularFileReader&) = delete;

    bool isOpen() const { return fd_ >= 0; }
    // The length when it was opened.
    std::uint64_t size() const { return size_; }
    // Exactly length bytes, or false.
    [[nodiscard]] bool read(void* out, std::size_t length);

private:
    int fd_ = -1;
    std::uint64_t size_ = 0;
};

// Writes length bytes to a file descriptor, or false.
bool writeAll(int fd, const void* data, std::size_t length);

// Gives path new content: write fills a hidden temporary file in the same folder (mode 0600)
// and returns whether it succeeded; the temporary file then takes path's place in one step, so
// a reader sees the old file or the new one, never a part. A folder at path stays.
[[nodiscard]] bool replaceFile(const std::string& path, const std::function<bool(int fd)>& write);

// Removes path when it is a regular file; a folder, link, FIFO or device stays.
void removeRegularFile(const std::string& path);

// Makes the folder and its missing parents, each with mode 0700; true when it is a folder.
[[nodiscard]] bool makePrivateFolder(const std::string& path);
[[nodiscard]] bool isFolder(const std::string& path);

} // namespace me::cache_io
