#pragma once

// The values that GPU programs report for the probed pixel: a device block that every launch
// may write typed entries into, read back after the frame into a property bag.

#include <array>
#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <vector>

namespace me {

class OwnedMemoryRef;
class PropertyBag;
class ShaderDescriptor;
struct PassContext;

namespace probe_block {
inline constexpr std::size_t kBytes = 8192;
inline constexpr std::size_t kInitialBytes = 448;
inline constexpr std::int32_t kInitialCapacity = 7;
inline constexpr std::size_t kCapacity = 0;
inline constexpr std::size_t kCount = 4;
inline constexpr std::size_t kHeader = 8;
inline constexpr std::size_t kCounters = 16;
inline constexpr std::size_t kCounterCount = 6;
inline constexpr std::size_t kRecordBytes = 64;
inline constexpr std::size_t kCounterName = 24; // NUL-terminated inside its record
inline constexpr std::size_t kEntries = 400;
// The entries that fit in the block after the counters.
inline constexpr std::int32_t kMaxEntries = std::int32_t((kBytes - kEntries) / kRecordBytes);
} // namespace probe_block

// Entry types and what their value words hold.
namespace probe_type {
inline constexpr std::int32_t kBool = 0;
inline constexpr std::int32_t kInt = 11; // 11 .. 14: one to four i32
inline constexpr std::int32_t kIntText = 21;
inline constexpr std::int32_t kInt2B = 22; // 22 .. 24: two to four i32 of the second family
inline constexpr std::int32_t kFloat = 31; // 31 .. 34: one to four f32
} // namespace probe_type

struct ProbeEntry {
    std::int32_t program = 0;
    std::int32_t number = 0;
    std::int32_t order = 0;
    std::int32_t type = 0;
    std::array<std::int32_t, 4> words{};
};

// The block as it is uploaded before the first launch.
std::array<std::uint8_t, probe_block::kInitialBytes> initialProbeRecord();
// Allocates the render's probe block and uploads the initial record.
void createProbeBlock(PassContext& render);
// The render's parameter block of every launch.
void createScratchBlock(PassContext& render);
// Reads the block back and reports its values into bag.
void readProbeValues(PassContext& render, const OwnedMemoryRef& block, PropertyBag& bag);
// The same for a block already in host memory.
void reportProbeValues(std::span<const std::uint8_t, probe_block::kBytes> block,
                       const std::vector<const ShaderDescriptor*>& usedPrograms, PropertyBag& bag);
// The launched program's name, separators and the entry's numbers.
std::string probeEntryName(const ProbeEntry& entry,
                           const std::vector<const ShaderDescriptor*>& usedPrograms);

} // namespace me
