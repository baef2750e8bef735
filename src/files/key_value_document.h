#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include <juce_core/juce_core.h>

namespace me {

// Problems met by a series of reads; a document only ever sets them.
struct KeyValueProblemFlags {
    std::uint8_t missing = 0;   // a required key was missing
    std::uint8_t wrongKind = 0; // a key held a value of another kind
};

// Whether a getter's key must be there: a missing required key is a problem to flag.
enum class KeyPresence { kRequired, kOptional };

// A typed view of a JSON object. Copies share the object (and the problem flags pointer).
// Each getter gives the key's value when it holds the getter's kind, and nothing otherwise: a
// missing key flags a problem unless optional, a value of another kind always does. Setters do
// nothing on an invalid document.
class KeyValueDocument {
public:
    // Files larger than this are unreadable, as are texts that parseJson refuses.
    static constexpr std::int64_t kMaxFileBytes = 64 << 20;

    // A new, empty object.
    KeyValueDocument();
    // Shares the object; null gives an invalid document.
    explicit KeyValueDocument(juce::DynamicObject::Ptr object);
    static KeyValueDocument invalid() { return KeyValueDocument(nullptr); }

    bool isValid() const { return object_ != nullptr; }
    const juce::DynamicObject::Ptr& object() const { return object_; }
    void setProblemFlags(KeyValueProblemFlags* flags) { flags_ = flags; }
    // Replaces the object by a new, empty one.
    void reset();
    // Takes the object that the value holds; false (and invalid) when it holds none.
    bool assignValue(const juce::var& value);
    bool assignObject(juce::DynamicObject::Ptr object);

    std::optional<bool> getBool(const char* key,
                                KeyPresence presence = KeyPresence::kRequired) const;
    // A 32-bit integer.
    std::optional<std::int32_t> getInt(const char* key,
                                       KeyPresence presence = KeyPresence::kRequired) const;
    // The low byte of a 32-bit integer.
    std::optional<std::uint8_t> getByte(const char* key,
                                        KeyPresence presence = KeyPresence::kRequired) const;
    // A 32-bit or 64-bit integer.
    std::optional<std::int64_t> getInt64(const char* key,
                                         KeyPresence presence = KeyPresence::kRequired) const;
    // A double (an integer is another kind), or one of the texts that stand for a non-finite
    // double in written documents.
    std::optional<float> getFloat(const char* key,
                                  KeyPresence presence = KeyPresence::kRequired) const;
    std::optional<juce::String> getString(const char* key,
                                          KeyPresence presence = KeyPresence::kRequired) const;
    std::optional<std::string> getStdString(const char* key,
                                            KeyPresence presence = KeyPresence::kRequired) const;
    // An ISO 8601 text as ms since 1970; a text that does not read as one gives 0.
    std::optional<std::int64_t> getTime(const char* key,
                                        KeyPresence presence = KeyPresence::kRequired) const;
    std::optional<KeyValueDocument> getObject(const char* key,
                                              KeyPresence presence = KeyPresence::kRequired) const;
    // Elements that are not objects give invalid documents.
    std::optional<std::vector<KeyValueDocument>>
    getObjectList(const char* key, KeyPresence presence = KeyPresence::kRequired) const;
    std::optional<juce::Array<juce::var>>
    getList(const char* key, KeyPresence presence = KeyPresence::kRequired) const;
    // Any value as JSON text on one line, with at most 5 decimal places.
    std::optional<juce::String> getValueText(const char* key,
                                             KeyPresence presence = KeyPresence::kRequired) const;

    // The first step of every getter: the key's value unless it is missing or void.
    std::optional<juce::var> lookup(const char* key, KeyPresence presence) const;
    // The stored name of the property of that name.
    std::optional<juce::String> findKey(const juce::String& name) const;
    std::vector<juce::String> keys() const;
    static std::optional<juce::Array<juce::var>> asList(const juce::var& value);
    void remove(const char* key);

    void setBool(const char* key, bool value);
    void setInt(const char* key, std::int32_t value);
    void setInt64(const char* key, std::int64_t value);
    void setFloat(const char* key, float value);
    void setString(const char* key, const char* value);
    void setString(const char* key, const juce::String& value);
    void setString(const char* key, const std::string& value);
    // As a number of ms, or as the UTC ISO 8601 text that getTime reads back.
    void setTime(const char* key, std::int64_t ms, bool asNumber = false);
    // An invalid document is stored as void, which reads back as a missing key.
    void setObject(const char* key, const KeyValueDocument& value);
    void setObjectList(const char* key, const std::vector<KeyValueDocument>& values);
    void setList(const char* key, const juce::Array<juce::var>& values);

    // True only when the top level of the text is an object; otherwise the document is invalid.
    // A file that is not a regular file (a FIFO, a device) is unreadable and is not waited on.
    [[nodiscard]] bool readFile(const juce::File& file);
    [[nodiscard]] bool parseText(const juce::String& text);
    [[nodiscard]] bool parseBytes(std::string_view bytes);
    // Doubles are rounded to maxDecimalPlaces before they are written. An invalid document
    // writes nothing and gives false.
    bool writeFile(const juce::File& file, int maxDecimalPlaces, bool oneLine) const;
    [[nodiscard]] std::optional<juce::String> toText(int maxDecimalPlaces, bool oneLine) const;

private:
    template <typename Accept, typename Convert>
    auto get(const char* key, KeyPresence presence, Accept accept, Convert convert) const
        -> std::optional<decltype(convert(juce::var()))>;
    KeyValueDocument nested(juce::DynamicObject* object) const;
    void set(const char* key, juce::var value);

    juce::DynamicObject::Ptr object_;
    KeyValueProblemFlags* flags_ = nullptr;
};

} // namespace me
