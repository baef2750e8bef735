#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

// Descriptors of the plug-in's persistent record types, built once at load.
namespace me {

// Between the type's tag and the field's name in a full field name ("K7RB.size").
inline constexpr char kRecordFieldSeparator = '.';

// The id of a value type name: h = h * 31 + byte, from 0, modulo 2^32 ("float" is 97526364).
constexpr std::uint32_t valueTypeId(std::string_view typeName) {
    std::uint32_t h = 0;
    for (char c : typeName)
        h = h * 31u + static_cast<unsigned char>(c);
    return h;
}

struct RecordTypeOption {
    std::int32_t code = 0;
    const char* name = "";
};

class RecordType {
public:
    // The tag's four bytes, lowest first, become the tag text.
    RecordType(std::uint32_t tag, const char* name, std::uint64_t firstWord,
               std::vector<RecordTypeOption> options, std::uint64_t secondWord,
               std::vector<std::uint64_t> items, std::uint64_t thirdWord, std::uint64_t fourthWord);

    const std::string& tagText() const { return tagText_; }
    const char* name() const { return name_; }
    std::uint64_t firstWord() const { return words_[0]; }
    std::uint64_t secondWord() const { return words_[1]; }
    std::uint64_t thirdWord() const { return words_[2]; }
    std::uint64_t fourthWord() const { return words_[3]; }
    const std::vector<RecordTypeOption>& options() const { return options_; }
    const std::vector<std::uint64_t>& items() const { return items_; }

private:
    std::string tagText_;
    const char* name_;
    std::uint64_t words_[4];
    std::vector<RecordTypeOption> options_;
    std::vector<std::uint64_t> items_;
};

class RecordField {
public:
    // kind 0, 1 or 2; index -1 when the field has none; groupId 0 when it has no group;
    // valueTypeId 0 or valueTypeId() of its type name.
    RecordField(const RecordType& owner, std::string_view fieldName, const char* label,
                std::int32_t kind, std::int32_t index, std::uint32_t nameId, std::uint32_t groupId,
                std::uint32_t valueTypeId);

    const RecordType& owner() const { return *owner_; }
    // The owner's tag text, kRecordFieldSeparator, the field's name.
    const std::string& fullName() const { return fullName_; }
    const char* label() const { return label_; }
    std::int32_t kind() const { return kind_; }
    std::int32_t index() const { return index_; }
    std::uint32_t nameId() const { return nameId_; }
    std::uint32_t groupId() const { return groupId_; }
    std::uint32_t valueTypeId() const { return valueTypeId_; }

private:
    const RecordType* owner_;
    std::string fullName_;
    const char* label_;
    std::int32_t kind_;
    std::int32_t index_;
    std::uint32_t nameId_;
    std::uint32_t groupId_;
    std::uint32_t valueTypeId_;
};

} // namespace me
