#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include <juce_core/juce_core.h>

namespace me {

// Problems met by a series of reads; a document only ever sets them.
struct KeyValueProblemFlags {
    std::uint8_t missing = 0;   // a required key was missing
    std::uint8_t wrongKind = 0; // a key held a value of another kind
};

// A typed view of a JSON object. Copies share the object (and the problem flags pointer).
// Getters take (key, out, optional, default): a missing key gives the default and succeeds only
// when optional; a value of another kind gives the default, fails and flags it. Setters do
// nothing on an invalid document.
class KeyValueDocument {
public:
    // Text that a missing optional time reads as.
    static constexpr const char* kDefaultTimeText = "1970-01-01T00:00:00";
    // Files larger than this, texts nested deeper than kMaxNesting, and numbers with more
    // digits than an int64 (or an exponent of more than nine) are unreadable.
    static constexpr std::int64_t kMaxFileBytes = 64 << 20;
    static constexpr int kMaxNesting = 200;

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

    [[nodiscard]] bool getBool(const char* key, bool& out, bool optional = false,
                               bool fallback = false) const;
    [[nodiscard]] bool getInt(const char* key, std::int32_t& out, bool optional = false,
                              std::int32_t fallback = 0) const;
    [[nodiscard]] bool getByte(const char* key, std::uint8_t& out, bool optional = false,
                               std::uint8_t fallback = 0) const;
    bool getInt64(const char* key, std::int64_t& out, bool optional = false,
                  std::int64_t fallback = 0) const;
    [[nodiscard]] bool getFloat(const char* key, float& out, bool optional = false,
                                float fallback = 0) const;
    [[nodiscard]] bool getString(const char* key, juce::String& out, bool optional = false,
                                 const juce::String& fallback = {}) const;
    [[nodiscard]] bool getStdString(const char* key, std::string& out, bool optional = false,
                                    const std::string& fallback = {}) const;
    // An ISO 8601 text as ms since 1970. A missing required key or a wrong kind gives 0; a
    // missing optional key gives the time of fallbackText; an unreadable text gives 0 and true.
    [[nodiscard]] bool getTime(const char* key, std::int64_t& outMs, bool optional = false,
                               const char* fallbackText = kDefaultTimeText) const;
    [[nodiscard]] bool getObject(const char* key, KeyValueDocument& out,
                                 bool optional = false) const;
    // Elements that are not objects give invalid documents.
    [[nodiscard]] bool getObjectList(const char* key, std::vector<KeyValueDocument>& out,
                                     bool optional = false) const;
    [[nodiscard]] bool getList(const char* key, juce::Array<juce::var>& out,
                               bool optional = false) const;
    // Any value as JSON text on one line, with at most 5 decimal places.
    [[nodiscard]] bool getValueText(const char* key, juce::String& out, bool optional = false,
                                    const juce::String& fallback = {}) const;

    // The first step of every getter: true when the key holds a value other than void.
    [[nodiscard]] bool lookup(const char* key, juce::var& out, bool optional) const;
    [[nodiscard]] bool findKey(const juce::String& name, juce::String& storedName) const;
    std::vector<juce::String> keys() const;
    static bool asList(const juce::var& value, juce::Array<juce::var>& out);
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
    // Doubles are rounded to maxDecimalPlaces before they are written. An invalid document
    // writes nothing and gives false.
    bool writeFile(const juce::File& file, int maxDecimalPlaces, bool oneLine) const;
    bool toText(juce::String& out, int maxDecimalPlaces, bool oneLine) const;

private:
    template <typename T, typename Accept, typename Convert>
    [[nodiscard]] bool get(const char* key, T& out, bool optional, const T& fallback, Accept accept,
                           Convert convert) const;
    void flagWrongKind() const;
    void set(const char* key, juce::var value);
    bool takeTopLevel(const juce::var& parsed);

    juce::DynamicObject::Ptr object_;
    KeyValueProblemFlags* flags_ = nullptr;
};

} // namespace me
