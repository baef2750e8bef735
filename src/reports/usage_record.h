#pragma once

#include <cstddef>
#include <optional>

#include <juce_core/juce_core.h>

namespace me {

class KeyValueDocument;

// The 34 indexed fields of the usage record that every report-status document holds.
namespace usage {
enum Field : std::size_t {
    kEffectLink = 0,
    kPluginVersion = 1,
    kInstanceCreated = 2,
    kBuild = 3,
    kSystemName = 4,
    kSystemVersion = 5,
    kDevices = 6,
    kHostVersion = 7,
    kPluginVersionText = 8,
    kHostApplication = 9,
    kSmallestWidth = 11,
    kSmallestHeight = 12,
    kLargestWidth = 14,
    kLargestHeight = 15,
    kCommonWidth = 17,
    kCommonHeight = 18,
    kSmallestValue = 19,
    kLargestValue = 20,
    kCommonValue = 21,
    kOpenClCommandRenders = 22,
    kOpenClOtherRenders = 23,
    kCudaCommandRenders = 24,
    kCudaOtherRenders = 25,
    kSpare26 = 26,
    kSpare27 = 27,
    kSnapshots = 28,
    kErrorCode = 29,
    kErrorDetail = 30,
    kErrorModule = 31,
    kErrorTrace = 32,
    kStallTrace = 33,
};
inline constexpr std::size_t kFieldCount = 34;
} // namespace usage

// The document key of a field; none for the indexes that are never written (10, 13 and 16)
// and for indexes outside the table.
std::optional<const char*> usageRecordKey(std::size_t index);

// The record as labelled text for problem reports, fields in index order.
juce::String usageRecordText(const KeyValueDocument& document);

} // namespace me
