/*
 * Prepares the device block that shader programs write probe values into, and later decodes it
 * into named properties. createProbeBlock uploads a starting record; readProbeValues copies the
 * block back and passes it to reportProbeValues, which reports the header, then the counters, then
 * the sorted entries. The words come from the device, so counts, program indices and name lengths
 * are bounded before they are used.
 */
#include "effects/probe_values.h"

#include "gpu/backends/programs/shader_descriptor.h"
#include "gpu/passes/core/alloc_options.h"
#include "gpu/passes/core/pass_context.h"
#include "runtime/values/property_bag.h"

#include <algorithm>
#include <cstring>

namespace me {

namespace {

using namespace probe_block;

constexpr char kHeaderKey[] = "probe.headerValue";                // 17 characters
constexpr char kOverflowCountKey[] = "probe.entriesOverflowed";   // 23
constexpr char kOverflowCapacityKey[] = "probe.overflowCapacity"; // 22
constexpr char kCountKey[] = "probe.entries.";                    // 14
constexpr char kUnknownProgram[] = "?";

// Copies the bytes instead of reading through a cast pointer, so the offset needs no alignment.
// The caller keeps offset + 4 within the block.
std::int32_t wordAt(std::span<const std::uint8_t, kBytes> block, std::size_t offset) {
    std::int32_t value;
    std::memcpy(&value, block.data() + offset, sizeof value);
    return value;
}

// Takes the word's bits as a float, not its number: 1065353216, which is 0x3F800000, becomes 1.0.
float floatOf(std::int32_t word) {
    float value;
    std::memcpy(&value, &word, sizeof value);
    return value;
}

// A count the programs wrote, bounded by what the block can hold; a negative word is 0.
std::int32_t boundedCount(std::int32_t word) {
    // kMaxEntries is 121, from 7792 / 64 cut to a whole number, so the last entry read ends at
    // byte 8144 of 8192.
    return std::clamp(word, 0, kMaxEntries);
}

// An index below zero, past the list or at a null pointer gives the placeholder name, so a record
// still at -1 can be named.
std::string programName(std::int32_t index,
                        const std::vector<const ShaderDescriptor*>& usedPrograms) {
    if (index < 0 || std::size_t(index) >= usedPrograms.size() || !usedPrograms[std::size_t(index)])
        return kUnknownProgram;
    return usedPrograms[std::size_t(index)]->path;
}

void setEntry(PropertyBag& bag, const std::string& key, const ProbeEntry& e) {
    const auto& w = e.words;
    switch (e.type) {
    case probe_type::kBool:
        bag.setBool(key, w[0] != 0);
        break;
    case 11:
        bag.set(key, std::to_string(w[0]));
        break;
    case 12:
    case 22:
        bag.setInt2(key, w[0], w[1]);
        break;
    case 13:
    case 23:
        bag.setInt3(key, w[0], w[1], w[2]);
        break;
    case 14:
    case 24:
        bag.setInt4(key, w[0], w[1], w[2], w[3]);
        break;
    case probe_type::kIntText:
        bag.set(key, std::to_string(w[0]));
        break;
    case 31:
        bag.setFloat(key, floatOf(w[0]));
        break;
    case 32:
        bag.setFloat2(key, {floatOf(w[0]), floatOf(w[1])});
        break;
    case 33:
        bag.setFloat3(key, {floatOf(w[0]), floatOf(w[1]), floatOf(w[2])});
        break;
    case 34:
        bag.setFloat4(key, {floatOf(w[0]), floatOf(w[1]), floatOf(w[2]), floatOf(w[3])});
        break;
    default:
        break;
    }
}

} // namespace

std::array<std::uint8_t, kInitialBytes> initialProbeRecord() {
    std::array<std::uint8_t, kInitialBytes> record{};
    const auto put = [&](std::size_t offset, std::int32_t value) {
        std::memcpy(record.data() + offset, &value, sizeof value);
    };
    put(kCapacity, kInitialCapacity);
    // Each counter starts with -1 as its program index and as the first of its four numbers. Its
    // value word stays 0, which reportProbeValues takes as unused.
    for (std::size_t i = 0; i < kCounterCount; ++i) {
        const std::size_t at = kCounters + i * kRecordBytes;
        put(at, -1);
        put(at + 8, -1);
    }
    return record;
}

void createProbeBlock(PassContext& render) {
    if (!render.allocateMemory(kBytes, render.probeBuffer, AllocOptions().forDevice()))
        return;
    std::array<std::uint8_t, kInitialBytes> record = initialProbeRecord();
    render.copyMemory(render.probeBuffer, MemoryRef::host(record.data(), record.size()),
                      CopyRegion{});
}

void createScratchBlock(PassContext& render) {
    render.allocateMemory(PassContext::kScratchBytes, render.scratch, AllocOptions().forDevice());
}

void readProbeValues(PassContext& render, const OwnedMemoryRef& block, PropertyBag& bag) {
    // Starts as zeros, so if the copy writes nothing the report finds no header, no counters and
    // no entries.
    std::array<std::uint8_t, kBytes> host{};
    render.copyMemory(MemoryRef::host(host.data(), host.size()), block,
                      CopyRegion{}.setLength(kBytes));
    reportProbeValues(host, render.usedPrograms, bag);
}

void reportProbeValues(std::span<const std::uint8_t, kBytes> block,
                       const std::vector<const ShaderDescriptor*>& usedPrograms, PropertyBag& bag) {
    if (const std::int32_t header = wordAt(block, kHeader); header != 0)
        bag.set(kHeaderKey, std::to_string(header));
    for (std::size_t i = 0; i < kCounterCount; ++i) {
        // Counter 2 starts at 16 + 2 * 64 = 144: its value is at 148, its four numbers at 152 to
        // 164 and its name from 168.
        const std::size_t at = kCounters + i * kRecordBytes;
        const std::int32_t value = wordAt(block, at + 4);
        if (value == 0)
            continue;
        // The name has at most 40 bytes; strnlen stops there when it finds no NUL, so the read
        // stays in this record.
        const char* text = reinterpret_cast<const char*>(block.data() + at + kCounterName);
        std::string key = programName(wordAt(block, at), usedPrograms) + ':' +
                          std::string(text, strnlen(text, kRecordBytes - kCounterName));
        for (std::size_t n = 0; n < 4; ++n)
            key += ':' + std::to_string(wordAt(block, at + 8 + 4 * n));
        bag.set(key, std::to_string(value));
    }
    const std::int32_t count = boundedCount(wordAt(block, kCount));
    const std::int32_t capacity = boundedCount(wordAt(block, kCapacity));
    if (count == 0)
        return;
    // With a count of 9 and a capacity of 7, the two numbers are reported and the entries are left
    // out.
    if (capacity < count) {
        bag.set(kOverflowCountKey, std::to_string(count));
        bag.set(kOverflowCapacityKey, std::to_string(capacity));
        return;
    }
    std::vector<ProbeEntry> entries(static_cast<std::size_t>(count));
    for (std::size_t i = 0; i < entries.size(); ++i) {
        const std::size_t at = kEntries + i * kRecordBytes;
        ProbeEntry& e = entries[i];
        e.program = wordAt(block, at);
        e.number = wordAt(block, at + 4);
        e.order = wordAt(block, at + 8);
        e.type = wordAt(block, at + 12);
        for (std::size_t n = 0; n < e.words.size(); ++n)
            e.words[n] = wordAt(block, at + 16 + 4 * n);
    }
    // Higher order first, then lower program index; the stable sort keeps block order for full
    // ties. The order and program pairs (2, 5), (3, 1), (2, 4) come out as (3, 1), (2, 4), (2, 5).
    std::stable_sort(entries.begin(), entries.end(), [](const ProbeEntry& a, const ProbeEntry& b) {
        return a.order != b.order ? a.order > b.order : a.program < b.program;
    });
    bag.set(kCountKey, std::to_string(count));
    for (const ProbeEntry& e : entries)
        setEntry(bag, probeEntryName(e, usedPrograms), e);
}

std::string probeEntryName(const ProbeEntry& entry,
                           const std::vector<const ShaderDescriptor*>& usedPrograms) {
    // Number 3 at order 7 of an unknown program is named ?#3@7.
    return programName(entry.program, usedPrograms) + '#' + std::to_string(entry.number) + '@' +
           std::to_string(entry.order);
}

} // namespace me
