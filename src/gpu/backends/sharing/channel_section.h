#pragma once

#include "runtime/threads/kernel_objects.h"

#include <cstdint>
#include <string>

namespace me {

// A shared section of the channel, named by a base name and a decimal number.
class ChannelSection {
public:
    // Opens the section, or makes it with `size` bytes when there is none.
    bool create(const std::string& baseName, std::int32_t number, std::uint64_t size);
    // Opens the section only when it exists: readers never make one.
    bool openExisting(const std::string& baseName, std::int32_t number);
    // Makes the section anew (a leftover nobody maps is removed; one in use is refused).
    bool createNew(const std::string& baseName, std::int32_t number, std::uint64_t size);

    SharedSection& section() { return section_; }
    const SharedSection& section() const { return section_; }
    bool isMapped() const { return section_.isMapped(); }
    void unmap() { section_.unmap(); }
    void swap(ChannelSection& other) noexcept { section_.swap(other.section_); }

private:
    SharedSection section_;
};

} // namespace me
