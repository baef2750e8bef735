/*
 * Stores named values as text in two separate lists, attributes and children. The typed setters
 * turn their value into a string and end in set, some by way of another setter; set picks the
 * list, adds or overwrites the entry and returns the stored text. The options word carries three
 * fields: the low 32 bits hold a number of decimals, bits 32 to 39 tell whether that number is
 * given, and bits 40 to 47 select the children. Groups of numbers are joined by tuple, and groups
 * of floats hand it a stream already set to fixed notation.
 */
#include "runtime/values/property_bag.h"

#include "runtime/text/number_text.h"

#include <algorithm>
#include <charconv>
#include <limits>
#include <sstream>

#include <juce_core/juce_core.h>

namespace me {
namespace {

constexpr std::string_view kOpen = "(";
constexpr std::string_view kSeparator = ", ";
constexpr std::string_view kClose = ")";
constexpr int kMaxDecimals = 64;

std::int32_t byteCount(const std::string& text) {
    // A text longer than a 32-bit length can express is recorded with the largest such length
    // instead of a wrapped, possibly negative one.
    return static_cast<std::int32_t>(
        std::min<std::size_t>(text.size(), std::numeric_limits<std::int32_t>::max()));
}

int decimalsOf(PropertyBagOptions options, int defaultDecimals) {
    // The separate flag lets a caller ask for 0 decimals, which would otherwise look like no
    // request at all.
    if (((options >> 32) & 0xFF) == 0)
        return defaultDecimals;
    // The limit is applied before the narrowing cast, so a large count cannot turn negative: a
    // request for 100 decimals gives 64.
    return static_cast<int>(std::min<std::uint64_t>(options & 0xFFFFFFFFu, kMaxDecimals));
}

// Writes {1, 2} as "(1, 2)". The stream parameter carries the number format in; integer callers
// leave it out and get the default one.
template <typename T>
std::string tuple(std::initializer_list<T> values, std::ostringstream&& stream = {}) {
    stream << kOpen;
    bool first = true;
    for (const T& value : values) {
        if (!first)
            stream << kSeparator;
        stream << value;
        first = false;
    }
    stream << kClose;
    return stream.str();
}

std::ostringstream fixedStream(int decimals) {
    std::ostringstream stream;
    // In fixed notation the precision counts the digits after the point, so 1.5 with 4 decimals is
    // written as 1.5000. Both settings last for all the values written to the stream.
    stream.setf(std::ios::fixed, std::ios::floatfield);
    stream.precision(decimals);
    return stream;
}

} // namespace

const std::string& PropertyBag::set(const std::string& key, std::string value,
                                    PropertyBagOptions options) {
    List& list = ((options >> 40) & 0xFF) != 0 ? children_ : attributes_;
    // The current size is the index the new entry will have once it is appended, so the third key
    // gets 2. For a known key try_emplace changes nothing and returns the existing index, so
    // overwriting keeps the entry's place in the order.
    auto [it, inserted] = list.index.try_emplace(key, list.entries.size());
    if (inserted)
        list.entries.push_back({key, byteCount(key), {}, 0});
    PropertyBagEntry& entry = list.entries[it->second];
    entry.value = std::move(value);
    // The length is taken from entry.value because value has been moved from by now.
    entry.valueLength = byteCount(entry.value);
    return entry.value;
}

const std::string* PropertyBag::find(const std::string& key, bool child) const {
    const List& list = child ? children_ : attributes_;
    const auto it = list.index.find(key);
    // A null result means the key is absent, while a key stored with empty text gives a pointer to
    // an empty string. The same key can exist in both lists with different values.
    return it == list.index.end() ? nullptr : &list.entries[it->second].value;
}

const std::string& PropertyBag::setString(const std::string& key, const juce::String& value,
                                          PropertyBagOptions options) {
    return set(key, value.toStdString(), options);
}

const std::string& PropertyBag::setString(const std::string& key, const char* value,
                                          PropertyBagOptions options) {
    // A null pointer is stored as empty text, since a std::string must not be built from null.
    return set(key, value != nullptr ? value : "", options);
}

const std::string& PropertyBag::setChar(const std::string& key, char value,
                                        PropertyBagOptions options) {
    return set(key, std::string(1, value), options);
}

const std::string& PropertyBag::setBool(const std::string& key, bool value,
                                        PropertyBagOptions options) {
    return set(key, value ? "true" : "false", options);
}

const std::string& PropertyBag::setUInt(const std::string& key, std::uint32_t value,
                                        PropertyBagOptions options) {
    // Ten digits hold the largest value, 4294967295, so the conversion cannot run out of room.
    // to_chars writes no terminator; result.ptr marks the end.
    char digits[10];
    const auto result = std::to_chars(digits, digits + sizeof digits, value);
    return set(key, std::string(digits, result.ptr), options);
}

const std::string& PropertyBag::setPointer(const std::string& key, const void* value,
                                           PropertyBagOptions options) {
    // The address itself is turned into text and nothing is read through it, so null is fine here.
    return set(key, hex64Text(reinterpret_cast<std::uintptr_t>(value)), options);
}

const std::string& PropertyBag::setFloat(const std::string& key, float value,
                                         PropertyBagOptions options) {
    return set(key, juce::String(value, decimalsOf(options, 4)).toStdString(), options);
}

const std::string& PropertyBag::setDouble(const std::string& key, double value,
                                          PropertyBagOptions options) {
    return set(key, juce::String(value, decimalsOf(options, 4)).toStdString(), options);
}

const std::string& PropertyBag::setInt2(const std::string& key, std::int32_t a, std::int32_t b,
                                        PropertyBagOptions options) {
    return set(key, tuple({a, b}), options);
}

const std::string& PropertyBag::setInt3(const std::string& key, std::int32_t a, std::int32_t b,
                                        std::int32_t c, PropertyBagOptions options) {
    return set(key, tuple({a, b, c}), options);
}

const std::string& PropertyBag::setInt4(const std::string& key, std::int32_t a, std::int32_t b,
                                        std::int32_t c, std::int32_t d,
                                        PropertyBagOptions options) {
    return set(key, tuple({a, b, c, d}), options);
}

const std::string& PropertyBag::setUInt2(const std::string& key, std::uint32_t a, std::uint32_t b,
                                         PropertyBagOptions options) {
    // The unsigned element type matters for the upper half of the range: 4294967295 is written as
    // such, where setInt2 would show the same bits as -1.
    return set(key, tuple({a, b}), options);
}

const std::string& PropertyBag::setUInt3(const std::string& key, std::uint32_t a, std::uint32_t b,
                                         std::uint32_t c, PropertyBagOptions options) {
    return set(key, tuple({a, b, c}), options);
}

const std::string& PropertyBag::setUInt4(const std::string& key, std::uint32_t a, std::uint32_t b,
                                         std::uint32_t c, std::uint32_t d,
                                         PropertyBagOptions options) {
    return set(key, tuple({a, b, c, d}), options);
}

const std::string& PropertyBag::setIntPair(const std::string& key, std::uint64_t packed,
                                           PropertyBagOptions options) {
    // The low half comes first: 0x0000000200000001 is written as "(1, 2)". Each half is read as
    // signed, so 0xFFFFFFFF becomes -1.
    return setInt2(key, static_cast<std::int32_t>(packed & 0xFFFFFFFFu),
                   static_cast<std::int32_t>(packed >> 32), options);
}

const std::string& PropertyBag::setFloat2(const std::string& key, Vec2f v,
                                          PropertyBagOptions options) {
    return set(key, tuple({v.x, v.y}, fixedStream(decimalsOf(options, 4))), options);
}

const std::string& PropertyBag::setFloat3(const std::string& key, Vec3f v,
                                          PropertyBagOptions options) {
    return set(key, tuple({v.x, v.y, v.z}, fixedStream(decimalsOf(options, 4))), options);
}

const std::string& PropertyBag::setFloat4(const std::string& key, Vec4f v,
                                          PropertyBagOptions options) {
    return set(key, tuple({v.x, v.y, v.z, v.w}, fixedStream(decimalsOf(options, 4))), options);
}

const std::string& PropertyBag::setIntRect(const std::string& key, const IntQuad& r, RectForm form,
                                           PropertyBagOptions options) {
    // kSize writes the four numbers as they come, otherwise the last two become the far corner:
    // 10, 20, 30, 40 is written as "(10, 20, 30, 40)" or "(10, 20, 40, 60)".
    if (form == RectForm::kSize)
        return set(key, tuple({r[0], r[1], r[2], r[3]}), options);
    // The corners are computed in 64 bits so that a rectangle at the edge of the range stays right.
    const std::int64_t x = r[0], y = r[1];
    return set(key, tuple({x, y, x + r[2], y + r[3]}), options);
}

const std::string& PropertyBag::setFloatRect(const std::string& key, Vec4f r, RectForm form,
                                             PropertyBagOptions options) {
    const Vec4f values = form == RectForm::kSize ? r : Vec4f{r.x, r.y, r.x + r.z, r.y + r.w};
    // Rectangles default to 2 decimals, where the float vectors above use 4; a count in the
    // options overrides either.
    return set(key,
               tuple({values.x, values.y, values.z, values.w}, fixedStream(decimalsOf(options, 2))),
               options);
}

const std::string& PropertyBag::setFormatted(const std::string& key, const char* format, ...) {
    va_list args;
    // va_start needs the last named parameter, which must not be a reference, so format has to
    // stay a plain pointer right before the variable arguments.
    va_start(args, format);
    std::string text = formatTextV(format, args);
    va_end(args);
    // The variable arguments take the place where the other setters have their options, so the
    // options are fixed here.
    return set(key, std::move(text), kPropertyChild);
}

} // namespace me
