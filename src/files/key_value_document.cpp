/*
 * Wraps a juce::DynamicObject as a document with typed getters and setters, and moves it to and
 * from JSON text and files. Reads go through lookup and get, which separate an absent key from a
 * value of the wrong kind and note either in flags that nested documents share with their parent.
 * Writes go through set. The object is held by reference count, so documents can share one and see
 * each other's changes. Loading replaces the object, and a failed load leaves the document without
 * one; reads then find nothing and writes do nothing.
 */
#include "files/key_value_document.h"

#include "files/json_reader.h"
#include "files/json_writer.h"
#include "runtime/text/time_text.h"

#include <cerrno>
#include <fcntl.h>
#include <limits>
#include <sys/stat.h>
#include <unistd.h>

namespace me {
namespace {

// The bytes of a regular file of at most maxBytes. It is opened without waiting and checked
// once open, so a FIFO or a device planted under the name neither holds nor floods the reader.
std::optional<std::string> readRegularFile(const juce::File& file, std::int64_t maxBytes) {
    // Opened once and checked through the descriptor, so the file that is checked is also the one
    // that is read, even if the name is given to another file meanwhile.
    const int fd =
        ::open(file.getFullPathName().toRawUTF8(), O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
    if (fd < 0)
        return std::nullopt;
    struct stat st {};
    bool ok = ::fstat(fd, &st) == 0 && S_ISREG(st.st_mode) && st.st_size <= maxBytes;
    std::string bytes;
    // Reserved after the check, so the size asked for is at most maxBytes.
    if (ok)
        bytes.reserve(static_cast<std::size_t>(st.st_size));
    char buffer[65536];
    while (ok) {
        const ssize_t n = ::read(fd, buffer, sizeof buffer);
        if (n == 0)
            break;
        if (n < 0) {
            // An interrupted read is tried again; another error ends the loop with ok false and
            // the bytes are dropped.
            ok = errno == EINTR;
            continue;
        }
        bytes.append(buffer, static_cast<std::size_t>(n));
        // Checked after each block, so at most one buffer is held beyond the limit before reading
        // stops.
        ok = static_cast<std::int64_t>(bytes.size()) <= maxBytes; // grown while being read
    }
    ::close(fd);
    if (!ok)
        return std::nullopt;
    return bytes;
}

// Holds for values stored as int, which is how parseJson stores integers that fit 32 bits. One
// stored with setInt64 is refused, even a small one, until it has been written and parsed again.
bool isInt32(const juce::var& value) {
    return value.isInt();
}

// Takes doubles and the three texts that writeJson uses for non-finite ones. Integers are refused:
// 3 in a text is the wrong kind, 3.0 is read.
std::optional<float> floatOf(const juce::var& value) {
    if (value.isDouble())
        return static_cast<float>(static_cast<double>(value));
    if (!value.isString())
        return std::nullopt;
    const juce::String text = value.toString();
    if (text == kNotANumberText)
        return std::numeric_limits<float>::quiet_NaN();
    if (text == kInfinityText)
        return std::numeric_limits<float>::infinity();
    if (text == kMinusInfinityText)
        return -std::numeric_limits<float>::infinity();
    return std::nullopt;
}

} // namespace

KeyValueDocument::KeyValueDocument() : object_(new juce::DynamicObject()) {}

KeyValueDocument::KeyValueDocument(juce::DynamicObject::Ptr object) : object_(std::move(object)) {}

void KeyValueDocument::reset() {
    // A new object rather than a cleared one, so documents that share the old one keep its
    // contents.
    object_ = new juce::DynamicObject();
}

bool KeyValueDocument::assignValue(const juce::var& value) {
    // Null when the value is not a dynamic object; the former object is let go either way.
    object_ = value.getDynamicObject();
    return isValid();
}

bool KeyValueDocument::assignObject(juce::DynamicObject::Ptr object) {
    object_ = std::move(object);
    return isValid();
}

std::optional<juce::var> KeyValueDocument::lookup(const char* key, KeyPresence presence) const {
    juce::var value = object_ ? object_->getProperty(juce::Identifier(key)) : juce::var();
    // parseJson turns null into a void value, so a key set to null counts as absent and, when
    // required, as missing.
    if (!value.isVoid())
        return value;
    if (presence == KeyPresence::kRequired && flags_)
        flags_->missing = 1;
    return std::nullopt;
}

template <typename Accept, typename Convert>
auto KeyValueDocument::get(const char* key, KeyPresence presence, Accept accept,
                           Convert convert) const -> std::optional<decltype(convert(juce::var()))> {
    const std::optional<juce::var> value = lookup(key, presence);
    if (!value)
        return std::nullopt;
    // The wrong kind is flagged for optional keys too. Convert runs after accept has passed, which
    // is why the getters' converters can use the value without checking it again.
    if (!accept(*value)) {
        if (flags_)
            flags_->wrongKind = 1;
        return std::nullopt;
    }
    return convert(*value);
}

// Shares both the object and the flags: a change made through the result shows in the parent's
// tree, and a failed read in it is noted with the parent's.
KeyValueDocument KeyValueDocument::nested(juce::DynamicObject* object) const {
    KeyValueDocument document(object);
    document.flags_ = flags_;
    return document;
}

std::optional<bool> KeyValueDocument::getBool(const char* key, KeyPresence presence) const {
    return get(
        key, presence, [](const juce::var& v) { return v.isBool(); },
        [](const juce::var& v) { return static_cast<bool>(v); });
}

std::optional<std::int32_t> KeyValueDocument::getInt(const char* key, KeyPresence presence) const {
    return get(key, presence, isInt32,
               [](const juce::var& v) { return static_cast<std::int32_t>(static_cast<int>(v)); });
}

std::optional<std::uint8_t> KeyValueDocument::getByte(const char* key, KeyPresence presence) const {
    return get(key, presence, isInt32, [](const juce::var& v) {
        // Keeps the low eight bits instead of refusing larger numbers: 300 gives 44 and -1 gives
        // 255.
        return static_cast<std::uint8_t>(static_cast<int>(v) & 0xFF);
    });
}

std::optional<std::int64_t> KeyValueDocument::getInt64(const char* key,
                                                       KeyPresence presence) const {
    // Both kinds are needed, because the parser stores small integers as int whatever the writer
    // put in.
    return get(
        key, presence, [](const juce::var& v) { return v.isInt() || v.isInt64(); },
        [](const juce::var& v) { return static_cast<std::int64_t>(static_cast<juce::int64>(v)); });
}

std::optional<float> KeyValueDocument::getFloat(const char* key, KeyPresence presence) const {
    return get(
        key, presence, [](const juce::var& v) { return floatOf(v).has_value(); },
        [](const juce::var& v) { return *floatOf(v); });
}

std::optional<juce::String> KeyValueDocument::getString(const char* key,
                                                        KeyPresence presence) const {
    return get(
        key, presence, [](const juce::var& v) { return v.isString(); },
        [](const juce::var& v) { return v.toString(); });
}

std::optional<std::string> KeyValueDocument::getStdString(const char* key,
                                                          KeyPresence presence) const {
    return get(
        key, presence, [](const juce::var& v) { return v.isString(); },
        [](const juce::var& v) { return v.toString().toStdString(); });
}

// Reads the text form of setTime; a time stored as a number is the wrong kind here and has to be
// read with getInt64.
std::optional<std::int64_t> KeyValueDocument::getTime(const char* key, KeyPresence presence) const {
    return get(
        key, presence, [](const juce::var& v) { return v.isString(); },
        [](const juce::var& v) {
            return static_cast<std::int64_t>(
                juce::Time::fromISO8601(v.toString()).toMilliseconds());
        });
}

std::optional<KeyValueDocument> KeyValueDocument::getObject(const char* key,
                                                            KeyPresence presence) const {
    return get(
        key, presence, [](const juce::var& v) { return v.isObject(); },
        [this](const juce::var& v) { return nested(v.getDynamicObject()); });
}

std::optional<std::vector<KeyValueDocument>>
KeyValueDocument::getObjectList(const char* key, KeyPresence presence) const {
    return get(
        key, presence, [](const juce::var& v) { return v.isArray(); },
        [this](const juce::var& v) {
            std::vector<KeyValueDocument> list;
            // An element that is not an object becomes a document without one, so positions match
            // the list: [{}, 3] gives two documents, the second empty-handed.
            for (const juce::var& element : *v.getArray())
                list.push_back(nested(element.getDynamicObject()));
            return list;
        });
}

std::optional<juce::Array<juce::var>> KeyValueDocument::getList(const char* key,
                                                                KeyPresence presence) const {
    return get(
        key, presence, [](const juce::var& v) { return v.isArray(); },
        [](const juce::var& v) { return *v.getArray(); });
}

std::optional<juce::String> KeyValueDocument::getValueText(const char* key,
                                                           KeyPresence presence) const {
    // Accepts whatever lookup finds and returns it as JSON, so a string keeps its quotes and
    // 0.123456 becomes 0.12346.
    return get(
        key, presence, [](const juce::var&) { return true; },
        [](const juce::var& v) { return juce::String::fromUTF8(writeJson(v, 5, true).c_str()); });
}

// Compares names as text, so the name is not added to JUCE's pool of identifiers as it would be by
// lookup. It also finds keys whose value is null, which lookup treats as absent.
std::optional<juce::String> KeyValueDocument::findKey(const juce::String& name) const {
    if (object_)
        for (const auto& property : object_->getProperties())
            if (property.name.toString() == name)
                return property.name.toString();
    return std::nullopt;
}

std::vector<juce::String> KeyValueDocument::keys() const {
    std::vector<juce::String> names;
    if (object_)
        for (const auto& property : object_->getProperties())
            names.push_back(property.name.toString());
    return names;
}

std::optional<juce::Array<juce::var>> KeyValueDocument::asList(const juce::var& value) {
    if (const juce::Array<juce::var>* list = value.getArray())
        return *list;
    return std::nullopt;
}

void KeyValueDocument::remove(const char* key) {
    if (object_)
        object_->removeProperty(juce::Identifier(key));
}

// Does nothing without an object, so after a failed load reset has to come before the setters. The
// change reaches whoever shares the object.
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

// The two forms need different getters: getInt64 for the number, getTime for the text.
void KeyValueDocument::setTime(const char* key, std::int64_t ms, bool asNumber) {
    if (asNumber)
        set(key, static_cast<juce::int64>(ms));
    else
        setString(key, formatDateTime(ms, DateTimeForm::kIso));
}

// Stores the object itself, not a copy, so later changes to the given document show here as well.
// A document without an object is stored as null, which reads back as absent.
void KeyValueDocument::setObject(const char* key, const KeyValueDocument& value) {
    set(key, value.isValid() ? juce::var(value.object_.get()) : juce::var());
}

// Documents without an object keep their place in the list as null.
void KeyValueDocument::setObjectList(const char* key, const std::vector<KeyValueDocument>& values) {
    juce::Array<juce::var> list;
    for (const KeyValueDocument& value : values)
        list.add(value.isValid() ? juce::var(value.object_.get()) : juce::var());
    set(key, list);
}

void KeyValueDocument::setList(const char* key, const juce::Array<juce::var>& values) {
    set(key, values);
}

bool KeyValueDocument::parseBytes(std::string_view bytes) {
    const std::optional<juce::var> parsed = parseJson(bytes);
    // Text that parses but has a list or a plain value at the top also leaves no object. object_
    // takes its own reference, so the tree outlives parsed.
    object_ = parsed ? parsed->getDynamicObject() : nullptr;
    return isValid();
}

bool KeyValueDocument::readFile(const juce::File& file) {
    const std::optional<std::string> bytes = readRegularFile(file, kMaxFileBytes);
    if (!bytes) {
        // Cleared so that contents from an earlier load are not mistaken for this file's.
        object_ = nullptr;
        return false;
    }
    return parseBytes(*bytes);
}

bool KeyValueDocument::parseText(const juce::String& text) {
    // The byte count leaves out the terminator, which strict parsing would reject as trailing
    // content.
    return parseBytes(std::string_view(text.toRawUTF8(), text.getNumBytesAsUTF8()));
}

std::optional<juce::String> KeyValueDocument::toText(int maxDecimalPlaces, bool oneLine) const {
    if (!object_)
        return std::nullopt;
    const std::string text = writeJson(juce::var(object_.get()), maxDecimalPlaces, oneLine);
    return juce::String::fromUTF8(text.data(), static_cast<int>(text.size()));
}

bool KeyValueDocument::writeFile(const juce::File& file, int maxDecimalPlaces, bool oneLine) const {
    if (!object_)
        return false;
    const std::string text = writeJson(juce::var(object_.get()), maxDecimalPlaces, oneLine);
    // JUCE writes a temporary file and then puts it in place, so a failed write leaves the old
    // contents. The text is at least {}, which matters because empty data would delete the file.
    return file.replaceWithData(text.data(), text.size());
}

} // namespace me
