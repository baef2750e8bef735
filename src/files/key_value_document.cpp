#include "files/key_value_document.h"

#include "runtime/text/time_text.h"

#include <cerrno>
#include <cmath>
#include <fcntl.h>
#include <limits>
#include <sys/stat.h>
#include <unistd.h>

namespace me {
namespace {

// JUCE's writer takes no notice of its decimal-places limit for doubles, so the values are
// rounded first; the copy leaves the document itself as it is.
juce::var roundedCopy(const juce::var& value, double scale) {
    if (value.isDouble()) {
        const double d = value;
        const double scaled = d * scale;
        if (!std::isfinite(scaled) || std::abs(scaled) >= 9007199254740992.0)
            return d;
        return std::round(scaled) / scale;
    }
    if (const juce::Array<juce::var>* list = value.getArray()) {
        juce::Array<juce::var> copy;
        copy.ensureStorageAllocated(list->size());
        for (const juce::var& element : *list)
            copy.add(roundedCopy(element, scale));
        return copy;
    }
    if (juce::DynamicObject* object = value.getDynamicObject()) {
        juce::DynamicObject::Ptr copy = new juce::DynamicObject();
        for (const auto& property : object->getProperties())
            copy->setProperty(property.name, roundedCopy(property.value, scale));
        return copy.get();
    }
    return value;
}

juce::String jsonText(const juce::var& value, int maxDecimalPlaces, bool oneLine) {
    const int places = juce::jlimit(0, 15, maxDecimalPlaces);
    return juce::JSON::toString(roundedCopy(value, std::pow(10.0, places)), oneLine, places);
}

// What JUCE's parser cannot take safely: it recurses once per level, so a text nested deeply
// enough exhausts the stack, and it adds up the digits of a number's integer part (as int64) and
// of its exponent (as int) without a check, so a number with too many digits overflows. Both
// are measured first. Brackets and digits inside strings do not count; the parser takes single
// as well as double quotes for strings, and so must this count.
[[nodiscard]] bool parserCanRead(const juce::String& text, int maxNesting) {
    constexpr std::uint64_t kMaxInteger = std::numeric_limits<std::int64_t>::max();
    constexpr int kMaxExponentDigits = 9;
    enum class Number { none, integer, fraction, exponentSign, exponent };
    Number number = Number::none;
    std::uint64_t integer = 0;
    int exponentDigits = 0;
    int depth = 0;
    juce::juce_wchar quote = 0; // the quote of the string we are in, or 0
    bool escaped = false;
    for (auto p = text.getCharPointer(); !p.isEmpty(); ++p) {
        const juce::juce_wchar c = *p;
        if (quote != 0) {
            if (escaped)
                escaped = false;
            else if (c == '\\')
                escaped = true;
            else if (c == quote)
                quote = 0;
            continue;
        }
        const bool isDigit = c >= '0' && c <= '9';
        const auto digit = static_cast<std::uint64_t>(isDigit ? c - '0' : 0);
        switch (number) {
        case Number::integer:
            if (isDigit) {
                if (integer > (kMaxInteger - digit) / 10)
                    return false;
                integer = integer * 10 + digit;
                continue;
            }
            if (c == '.') {
                number = Number::fraction;
                continue;
            }
            [[fallthrough]];
        case Number::fraction:
            if (isDigit)
                continue;
            if (c == 'e' || c == 'E') {
                number = Number::exponentSign;
                exponentDigits = 0;
                continue;
            }
            number = Number::none;
            break;
        case Number::exponentSign:
            number = Number::exponent;
            if (c == '+' || c == '-')
                continue;
            [[fallthrough]];
        case Number::exponent:
            if (isDigit) {
                // Leading zeros add nothing up.
                if ((exponentDigits > 0 || digit != 0) && ++exponentDigits > kMaxExponentDigits)
                    return false;
                continue;
            }
            number = Number::none;
            break;
        case Number::none:
            break;
        }
        if (isDigit || c == '-') {
            number = Number::integer;
            integer = digit;
        } else if (c == '"' || c == '\'') {
            quote = c;
        } else if (c == '[' || c == '{') {
            if (++depth > maxNesting)
                return false;
        } else if ((c == ']' || c == '}') && depth > 0) {
            --depth;
        }
    }
    return true;
}

// The bytes of a regular file of at most maxBytes. It is opened without waiting and checked
// once open, so a FIFO or a device planted under the name neither holds nor floods the reader.
[[nodiscard]] bool readRegularFile(const juce::File& file, std::int64_t maxBytes,
                                   juce::MemoryBlock& out) {
    const int fd =
        ::open(file.getFullPathName().toRawUTF8(), O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
    if (fd < 0)
        return false;
    struct stat st {};
    bool ok = ::fstat(fd, &st) == 0 && S_ISREG(st.st_mode) && st.st_size <= maxBytes;
    char buffer[65536];
    while (ok) {
        const ssize_t n = ::read(fd, buffer, sizeof buffer);
        if (n == 0)
            break;
        if (n < 0) {
            ok = errno == EINTR;
            continue;
        }
        out.append(buffer, static_cast<std::size_t>(n));
        ok = static_cast<std::int64_t>(out.getSize()) <= maxBytes; // grown while being read
    }
    ::close(fd);
    return ok;
}

// A 32-bit integer however it was read: JUCE's reader keeps the smallest one, whose magnitude
// needs 32 bits, as a 64-bit integer.
bool isInt32(const juce::var& value) {
    return value.isInt() || (value.isInt64() && static_cast<juce::int64>(value) ==
                                                    std::numeric_limits<std::int32_t>::min());
}

} // namespace

KeyValueDocument::KeyValueDocument() : object_(new juce::DynamicObject()) {}

KeyValueDocument::KeyValueDocument(juce::DynamicObject::Ptr object) : object_(std::move(object)) {}

void KeyValueDocument::reset() {
    object_ = new juce::DynamicObject();
}

bool KeyValueDocument::assignValue(const juce::var& value) {
    object_ = value.getDynamicObject();
    return isValid();
}

bool KeyValueDocument::assignObject(juce::DynamicObject::Ptr object) {
    object_ = std::move(object);
    return isValid();
}

bool KeyValueDocument::lookup(const char* key, juce::var& out, bool optional) const {
    out = object_ ? object_->getProperty(juce::Identifier(key)) : juce::var();
    if (!out.isVoid())
        return true;
    if (!optional && flags_)
        flags_->missing = 1;
    return false;
}

void KeyValueDocument::flagWrongKind() const {
    if (flags_)
        flags_->wrongKind = 1;
}

template <typename T, typename Accept, typename Convert>
bool KeyValueDocument::get(const char* key, T& out, bool optional, const T& fallback, Accept accept,
                           Convert convert) const {
    juce::var value;
    out = fallback;
    if (!lookup(key, value, optional))
        return optional;
    if (!accept(value)) {
        flagWrongKind();
        return false;
    }
    out = convert(value);
    return true;
}

bool KeyValueDocument::getBool(const char* key, bool& out, bool optional, bool fallback) const {
    return get(
        key, out, optional, fallback, [](const juce::var& v) { return v.isBool(); },
        [](const juce::var& v) { return static_cast<bool>(v); });
}

bool KeyValueDocument::getInt(const char* key, std::int32_t& out, bool optional,
                              std::int32_t fallback) const {
    return get(key, out, optional, fallback, isInt32,
               [](const juce::var& v) { return static_cast<std::int32_t>(static_cast<int>(v)); });
}

bool KeyValueDocument::getByte(const char* key, std::uint8_t& out, bool optional,
                               std::uint8_t fallback) const {
    return get(key, out, optional, fallback, isInt32, [](const juce::var& v) {
        return static_cast<std::uint8_t>(static_cast<int>(v) & 0xFF);
    });
}

bool KeyValueDocument::getInt64(const char* key, std::int64_t& out, bool optional,
                                std::int64_t fallback) const {
    return get(
        key, out, optional, fallback, [](const juce::var& v) { return v.isInt() || v.isInt64(); },
        [](const juce::var& v) { return static_cast<std::int64_t>(static_cast<juce::int64>(v)); });
}

bool KeyValueDocument::getFloat(const char* key, float& out, bool optional, float fallback) const {
    return get(
        key, out, optional, fallback, [](const juce::var& v) { return v.isDouble(); },
        [](const juce::var& v) { return static_cast<float>(static_cast<double>(v)); });
}

bool KeyValueDocument::getString(const char* key, juce::String& out, bool optional,
                                 const juce::String& fallback) const {
    return get(
        key, out, optional, fallback, [](const juce::var& v) { return v.isString(); },
        [](const juce::var& v) { return v.toString(); });
}

bool KeyValueDocument::getStdString(const char* key, std::string& out, bool optional,
                                    const std::string& fallback) const {
    return get(
        key, out, optional, fallback, [](const juce::var& v) { return v.isString(); },
        [](const juce::var& v) { return v.toString().toStdString(); });
}

bool KeyValueDocument::getTime(const char* key, std::int64_t& outMs, bool optional,
                               const char* fallbackText) const {
    const auto readIso = [](const juce::String& text) {
        return static_cast<std::int64_t>(juce::Time::fromISO8601(text).toMilliseconds());
    };
    juce::var value;
    outMs = 0;
    if (!lookup(key, value, optional)) {
        if (optional)
            outMs = readIso(juce::String::fromUTF8(fallbackText ? fallbackText : ""));
        return optional;
    }
    if (!value.isString()) {
        flagWrongKind();
        return false;
    }
    outMs = readIso(value.toString());
    return true;
}

bool KeyValueDocument::getObject(const char* key, KeyValueDocument& out, bool optional) const {
    return get(
        key, out, optional, invalid(), [](const juce::var& v) { return v.isObject(); },
        [this](const juce::var& v) {
            KeyValueDocument nested(v.getDynamicObject());
            nested.flags_ = flags_;
            return nested;
        });
}

bool KeyValueDocument::getObjectList(const char* key, std::vector<KeyValueDocument>& out,
                                     bool optional) const {
    return get(
        key, out, optional, std::vector<KeyValueDocument>(),
        [](const juce::var& v) { return v.isArray(); },
        [this](const juce::var& v) {
            std::vector<KeyValueDocument> list;
            for (const juce::var& element : *v.getArray()) {
                list.emplace_back(element.getDynamicObject());
                list.back().flags_ = flags_;
            }
            return list;
        });
}

bool KeyValueDocument::getList(const char* key, juce::Array<juce::var>& out, bool optional) const {
    return get(
        key, out, optional, juce::Array<juce::var>(),
        [](const juce::var& v) { return v.isArray(); },
        [](const juce::var& v) { return *v.getArray(); });
}

bool KeyValueDocument::getValueText(const char* key, juce::String& out, bool optional,
                                    const juce::String& fallback) const {
    return get(
        key, out, optional, fallback, [](const juce::var&) { return true; },
        [](const juce::var& v) { return jsonText(v, 5, true); });
}

bool KeyValueDocument::findKey(const juce::String& name, juce::String& storedName) const {
    if (!object_)
        return false;
    for (const auto& property : object_->getProperties())
        if (property.name.toString() == name) {
            storedName = property.name.toString();
            return true;
        }
    return false;
}

std::vector<juce::String> KeyValueDocument::keys() const {
    std::vector<juce::String> names;
    if (object_)
        for (const auto& property : object_->getProperties())
            names.push_back(property.name.toString());
    return names;
}

bool KeyValueDocument::asList(const juce::var& value, juce::Array<juce::var>& out) {
    out.clear();
    if (const juce::Array<juce::var>* list = value.getArray()) {
        out = *list;
        return true;
    }
    return false;
}

void KeyValueDocument::remove(const char* key) {
    if (object_)
        object_->removeProperty(juce::Identifier(key));
}

void KeyValueDocument::set(const char* key, juce::var value) {
    if (object_)
        object_->setProperty(juce::Identifier(key), std::move(value));
}

void KeyValueDocument::setBool(const char* key, bool value) {
    set(key, value);
}

void KeyValueDocument::setInt(const char* key, std::int32_t value) {
    set(key, static_cast<int>(value));
}

void KeyValueDocument::setInt64(const char* key, std::int64_t value) {
    set(key, static_cast<juce::int64>(value));
}

void KeyValueDocument::setFloat(const char* key, float value) {
    set(key, static_cast<double>(value));
}

void KeyValueDocument::setString(const char* key, const char* value) {
    set(key, juce::String::fromUTF8(value ? value : ""));
}

void KeyValueDocument::setString(const char* key, const juce::String& value) {
    set(key, value);
}

void KeyValueDocument::setString(const char* key, const std::string& value) {
    set(key, juce::String::fromUTF8(value.data(), static_cast<int>(value.size())));
}

void KeyValueDocument::setTime(const char* key, std::int64_t ms, bool asNumber) {
    if (asNumber)
        set(key, static_cast<juce::int64>(ms));
    else
        setString(key, formatDateTime(ms, DateTimeForm::kIso));
}

void KeyValueDocument::setObject(const char* key, const KeyValueDocument& value) {
    set(key, value.isValid() ? juce::var(value.object_.get()) : juce::var());
}

void KeyValueDocument::setObjectList(const char* key, const std::vector<KeyValueDocument>& values) {
    juce::Array<juce::var> list;
    for (const KeyValueDocument& value : values)
        list.add(value.isValid() ? juce::var(value.object_.get()) : juce::var());
    set(key, list);
}

void KeyValueDocument::setList(const char* key, const juce::Array<juce::var>& values) {
    set(key, values);
}

bool KeyValueDocument::takeTopLevel(const juce::var& parsed) {
    object_ = parsed.isObject() ? parsed.getDynamicObject() : nullptr;
    return isValid();
}

bool KeyValueDocument::readFile(const juce::File& file) {
    object_ = nullptr;
    juce::MemoryBlock bytes;
    if (!readRegularFile(file, kMaxFileBytes, bytes))
        return false;
    // Decoded as File::loadFileAsString does: byte-order marks honoured, UTF-8 otherwise.
    const juce::String text =
        juce::String::createStringFromData(bytes.getData(), static_cast<int>(bytes.getSize()));
    if (!parserCanRead(text, kMaxNesting))
        return false;
    juce::var parsed;
    if (juce::JSON::parse(text, parsed).failed())
        return false;
    return takeTopLevel(parsed);
}

bool KeyValueDocument::parseText(const juce::String& text) {
    object_ = nullptr;
    if (!parserCanRead(text, kMaxNesting))
        return false;
    return takeTopLevel(juce::JSON::fromString(text));
}

bool KeyValueDocument::toText(juce::String& out, int maxDecimalPlaces, bool oneLine) const {
    if (!object_)
        return false;
    out = jsonText(juce::var(object_.get()), maxDecimalPlaces, oneLine);
    return true;
}

bool KeyValueDocument::writeFile(const juce::File& file, int maxDecimalPlaces, bool oneLine) const {
    juce::String text;
    return toText(text, maxDecimalPlaces, oneLine) && file.replaceWithText(text, false, false);
}

} // namespace me
