#include "files/json_reader.h"

#include <algorithm>
#include <cstdint>
#include <limits>
#include <simdjson.h>
#include <string>
#include <type_traits>
#include <unordered_map>
#include <vector>

namespace me {
namespace {

namespace dom = simdjson::dom;
using NamedValue = juce::NamedValueSet::NamedValue;

// NamedValueSet::set looks every name up before it adds one, which makes filling an object
// quadratic in its keys. The set's one member is its array of values, which the builder fills
// directly after it has refused repeated keys itself.
static_assert(std::is_standard_layout_v<juce::NamedValueSet>);
static_assert(sizeof(juce::NamedValueSet) == sizeof(juce::Array<NamedValue>));
juce::Array<NamedValue>& valuesOf(juce::NamedValueSet& set) {
    return *reinterpret_cast<juce::Array<NamedValue>*>(&set);
}

juce::String textOf(std::string_view utf8) {
    return juce::String::fromUTF8(utf8.data(), static_cast<int>(utf8.size()));
}

bool holdsNul(std::string_view text) {
    return text.find('\0') != std::string_view::npos;
}

// Two walks over the parsed text. The first checks what JUCE cannot hold and gathers the keys,
// which become identifiers in sorted order: JUCE pools identifiers in one sorted array, where
// names added in ascending order move only the pooled names above them, not each other. The
// second builds the tree.
class TreeBuilder {
public:
    bool check(dom::element element) {
        if (++values_ > kMaxJsonValues)
            return false;
        switch (element.type()) {
        case dom::element_type::OBJECT: {
            const dom::object object = element.get_object().value_unsafe();
            for (const dom::key_value_pair field : object) {
                if (field.key.empty() || holdsNul(field.key))
                    return false;
                if (indexes_.emplace(field.key, 0).second && indexes_.size() > kMaxJsonKeys)
                    return false;
                if (!check(field.value))
                    return false;
            }
            return true;
        }
        case dom::element_type::ARRAY: {
            const dom::array array = element.get_array().value_unsafe();
            for (const dom::element item : array)
                if (!check(item))
                    return false;
            return true;
        }
        case dom::element_type::STRING: {
            const std::string_view text = element.get_string().value_unsafe();
            return !holdsNul(text);
        }
        case dom::element_type::UINT64: // only those beyond int64
            return false;
        case dom::element_type::INT64:
        case dom::element_type::DOUBLE:
        case dom::element_type::BOOL:
        case dom::element_type::NULL_VALUE:
            return true;
        }
        return false;
    }

    void makeIdentifiers() {
        std::vector<std::string_view> keys;
        keys.reserve(indexes_.size());
        for (const auto& [key, index] : indexes_)
            keys.push_back(key);
        std::sort(keys.begin(), keys.end());
        identifiers_.reserve(keys.size());
        for (const std::string_view key : keys) {
            indexes_[key] = identifiers_.size();
            identifiers_.emplace_back(textOf(key));
        }
        lastObject_.assign(keys.size(), 0);
    }

    // Void when a key repeats within its object.
    std::optional<juce::var> build(dom::element element) {
        switch (element.type()) {
        case dom::element_type::OBJECT: {
            const dom::object object = element.get_object().value_unsafe();
            return buildObject(object);
        }
        case dom::element_type::ARRAY: {
            const dom::array array = element.get_array().value_unsafe();
            juce::Array<juce::var> list;
            list.ensureStorageAllocated(static_cast<int>(array.size()));
            for (const dom::element item : array) {
                std::optional<juce::var> value = build(item);
                if (!value)
                    return std::nullopt;
                list.add(std::move(*value));
            }
            return juce::var(std::move(list));
        }
        case dom::element_type::STRING: {
            const std::string_view text = element.get_string().value_unsafe();
            return juce::var(textOf(text));
        }
        case dom::element_type::INT64: {
            const std::int64_t value = element.get_int64().value_unsafe();
            if (value >= std::numeric_limits<int>::min() &&
                value <= std::numeric_limits<int>::max())
                return juce::var(static_cast<int>(value));
            return juce::var(static_cast<juce::int64>(value));
        }
        case dom::element_type::DOUBLE:
            return juce::var(element.get_double().value_unsafe());
        case dom::element_type::BOOL:
            return juce::var(element.get_bool().value_unsafe());
        case dom::element_type::NULL_VALUE:
        case dom::element_type::UINT64:
            break;
        }
        return juce::var();
    }

private:
    std::optional<juce::var> buildObject(dom::object object) {
        // Repeats are found before the members are built, so nested objects cannot disturb
        // the marks of this one.
        const std::uint32_t serial = ++objects_;
        std::vector<std::size_t> indexes;
        indexes.reserve(object.size());
        for (const dom::key_value_pair field : object) {
            const std::size_t index = indexes_.find(field.key)->second;
            if (lastObject_[index] == serial)
                return std::nullopt;
            lastObject_[index] = serial;
            indexes.push_back(index);
        }
        juce::DynamicObject::Ptr built = new juce::DynamicObject();
        juce::Array<NamedValue>& values = valuesOf(built->getProperties());
        values.ensureStorageAllocated(static_cast<int>(indexes.size()));
        auto index = indexes.begin();
        for (const dom::key_value_pair field : object) {
            std::optional<juce::var> value = build(field.value);
            if (!value)
                return std::nullopt;
            values.add(NamedValue(identifiers_[*index++], std::move(*value)));
        }
        return juce::var(built.get());
    }

    std::size_t values_ = 0;
    std::unordered_map<std::string_view, std::size_t> indexes_; // per key, its identifier's
    std::vector<juce::Identifier> identifiers_;
    std::vector<std::uint32_t> lastObject_; // per key, the last object that held it
    std::uint32_t objects_ = 0;
};

std::string_view withoutByteOrderMark(std::string_view bytes) {
    constexpr std::string_view kMark = "\xEF\xBB\xBF";
    if (bytes.substr(0, kMark.size()) == kMark)
        bytes.remove_prefix(kMark.size());
    return bytes;
}

} // namespace

std::optional<juce::var> parseJson(std::string_view bytes) {
    bytes = withoutByteOrderMark(bytes);
    dom::parser parser;
    if (parser.allocate(bytes.size(), kMaxJsonNesting) != simdjson::SUCCESS)
        return std::nullopt;
    dom::element root;
    if (parser.parse(bytes.data(), bytes.size()).get(root) != simdjson::SUCCESS)
        return std::nullopt;
    TreeBuilder builder;
    if (!builder.check(root))
        return std::nullopt;
    builder.makeIdentifiers();
    return builder.build(root);
}

} // namespace me
