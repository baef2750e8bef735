/*
 * Ties each index of the usage record to a document key and a label, and uses that one table both
 * to look up a key and to print a document as labelled text. The table is built on first use and
 * does not change afterwards. Indexes without a key are passed over by both functions.
 */
#include "reports/usage_record.h"

#include "files/key_value_document.h"
#include "messages/reports.h"
#include "runtime/text/localized_text.h"

#include <array>

namespace me {
namespace {

struct FieldName {
    const char* key = nullptr; // null: the field is never written
    StoredMessage label{};
};

const std::array<FieldName, usage::kFieldCount>& usageRecordFields() {
    // The initialiser runs once, on the first call, and the language makes concurrent first calls
    // wait for it. Callers may keep the reference.
    static const std::array<FieldName, usage::kFieldCount> fields = [] {
        // Value-initialised, so indexes 10, 13 and 16, which get no line below, keep a null key.
        std::array<FieldName, usage::kFieldCount> table{};
        // Entries are placed by enumerator, so the order of the lines has no effect on the output.
        // A new field needs a line here as well as an enumerator, or it is silently left out.
        const auto name = [&](usage::Field field, const char* key, StoredMessage label) {
            table[field] = {key, label};
        };
        using namespace usage;
        // The strings are the keys looked up in documents; after renaming one, values stored under
        // the old key are no longer found.
        name(kEffectLink, "effectLink", msg::kUsageEffectLink);
        name(kPluginVersion, "pluginVersion", msg::kUsagePluginVersion);
        name(kInstanceCreated, "instanceCreated", msg::kUsageInstanceCreated);
        name(kBuild, "build", msg::kUsageBuild);
        name(kSystemName, "systemName", msg::kUsageSystemName);
        name(kSystemVersion, "systemVersion", msg::kUsageSystemVersion);
        name(kDevices, "devices", msg::kUsageDevices);
        name(kHostVersion, "hostVersion", msg::kUsageHostVersion);
        name(kPluginVersionText, "pluginBuild", msg::kUsagePluginVersionText);
        name(kHostApplication, "hostApplication", msg::kUsageHostApplication);
        name(kSmallestWidth, "smallestWidth", msg::kUsageSmallestWidth);
        name(kSmallestHeight, "smallestHeight", msg::kUsageSmallestHeight);
        name(kLargestWidth, "largestWidth", msg::kUsageLargestWidth);
        name(kLargestHeight, "largestHeight", msg::kUsageLargestHeight);
        name(kCommonWidth, "commonWidth", msg::kUsageCommonWidth);
        name(kCommonHeight, "commonHeight", msg::kUsageCommonHeight);
        name(kSmallestValue, "smallestValue", msg::kUsageSmallestValue);
        name(kLargestValue, "largestValue", msg::kUsageLargestValue);
        name(kCommonValue, "commonValue", msg::kUsageCommonValue);
        name(kOpenClCommandRenders, "openClCommandRenders", msg::kUsageOpenClCommandRenders);
        name(kOpenClOtherRenders, "openClOtherRenders", msg::kUsageOpenClOtherRenders);
        name(kCudaCommandRenders, "cudaCommandRenders", msg::kUsageCudaCommandRenders);
        name(kCudaOtherRenders, "cudaOtherRenders", msg::kUsageCudaOtherRenders);
        name(kSpare26, "spare26", msg::kUsageSpare26);
        name(kSpare27, "spare27", msg::kUsageSpare27);
        name(kSnapshots, "snapshots", msg::kUsageSnapshots);
        name(kErrorCode, "errorCode", msg::kUsageErrorCode);
        name(kErrorDetail, "errorDetail", msg::kUsageErrorDetail);
        name(kErrorModule, "errorModule", msg::kUsageErrorModule);
        name(kErrorTrace, "errorTrace", msg::kUsageErrorTrace);
        name(kStallTrace, "stallTrace", msg::kUsageStallTrace);
        return table;
    }();
    return fields;
}

constexpr const char* kEntrySeparator = "\n";
constexpr const char* kLabelSeparator = ": ";

} // namespace

// The range check comes first so the table is never indexed past its end: 33 gives "stallTrace",
// while 10 and 34 give nothing.
std::optional<const char*> usageRecordKey(std::size_t index) {
    if (index >= usage::kFieldCount || !usageRecordFields()[index].key)
        return std::nullopt;
    return usageRecordFields()[index].key;
}

juce::String usageRecordText(const KeyValueDocument& document) {
    const juce::String empty =
        juce::String::fromUTF8(LocalizedText(msg::kUsageEmptyValue).text().c_str());
    juce::String text;
    for (const FieldName& field : usageRecordFields()) {
        if (!field.key)
            continue;
        // A missing key and an empty value differ: the first drops the whole line, the second
        // prints the label with the placeholder text.
        std::optional<juce::String> value = document.getValueText(field.key);
        if (!value)
            continue;
        if (value->isEmpty())
            value = empty;
        // Written before each entry but the first, so the text neither starts nor ends with a line
        // break, even when leading fields are missing.
        if (text.isNotEmpty())
            text << kEntrySeparator;
        text << juce::String::fromUTF8(LocalizedText(field.label).text().c_str()) << kLabelSeparator
             << *value;
    }
    return text;
}

} // namespace me
