/*
 * Forwards to the wrapped section under a name built from base and number, so the three ways of
 * opening differ only in how they treat an existing or absent section.
 */
#include "gpu/backends/sharing/channel_section.h"

#include "runtime/trace/trace_scope.h"

namespace me {
namespace {

// Base "X" with number 12 gives "X12", without separator or padding.
std::string sectionName(const std::string& baseName, std::int32_t number) {
    return baseName + std::to_string(number);
}

} // namespace

bool ChannelSection::create(const std::string& baseName, std::int32_t number, std::uint64_t size) {
    TraceScope scope("ShSM");
    return section_.create(sectionName(baseName, number), size);
}

bool ChannelSection::openExisting(const std::string& baseName, std::int32_t number) {
    TraceScope scope("ShSM");
    return section_.openExisting(sectionName(baseName, number));
}

bool ChannelSection::createNew(const std::string& baseName, std::int32_t number,
                               std::uint64_t size) {
    TraceScope scope("ShSM");
    return section_.createNew(sectionName(baseName, number), size);
}

} // namespace me
