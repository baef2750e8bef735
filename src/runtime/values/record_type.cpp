/*
 * Fills in the record descriptors: a type turns its numeric tag into text once, and a field copies
 * that text into its full name. The field also keeps a pointer to its type, so the type must be
 * built first and outlive it without moving.
 */
#include "runtime/values/record_type.h"

#include "runtime/text/string_helpers.h"

namespace me {

// The name is kept as a bare pointer, so its characters must outlive the descriptor.
RecordType::RecordType(std::uint32_t tag, const char* name, std::uint64_t firstWord,
                       std::vector<RecordTypeOption> options, std::uint64_t secondWord,
                       std::vector<std::uint64_t> items, std::uint64_t thirdWord,
                       std::uint64_t fourthWord)
    : name_(name), words_{firstWord, secondWord, thirdWord, fourthWord},
      options_(std::move(options)), items_(std::move(items)) {
    char text[5];
    // Stops at a zero byte, like the C string it stands for.
    tagText_ = tagTextInto(tag, text);
}

RecordField::RecordField(const RecordType& owner, std::string_view fieldName, const char* label,
                         std::int32_t kind, std::int32_t index, std::uint32_t nameId,
                         std::uint32_t groupId, std::uint32_t valueTypeId)
    : owner_(&owner), label_(label), kind_(kind), index_(index), nameId_(nameId), groupId_(groupId),
      valueTypeId_(valueTypeId) {
    fullName_.reserve(owner.tagText().size() + 1 + fieldName.size());
    fullName_.append(owner.tagText()).append(1, kRecordFieldSeparator).append(fieldName);
}

} // namespace me
