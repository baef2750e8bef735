#pragma once

#include "runtime/text/string_helpers.h"
#include "runtime/values/vector_math.h"

#include <cstdint>
#include <map>
#include <string>
#include <vector>

namespace juce {
class String;
}

namespace me {

// How a value is stored: bits 0-31 the number of decimals of floating-point values, bits 32-39
// non-zero when that number is given, bits 40-47 non-zero for the child list.
using PropertyBagOptions = std::uint64_t;

inline constexpr PropertyBagOptions kPropertyChild = PropertyBagOptions{1} << 40;
constexpr PropertyBagOptions propertyDecimals(std::uint32_t decimals,
                                              PropertyBagOptions options = 0) {
    return (options & ~PropertyBagOptions{0xFF'FFFFFFFF}) | PropertyBagOptions{1} << 32 | decimals;
}

struct PropertyBagEntry {
    std::string key;
    std::int32_t keyLength = 0;
    std::string value;
    std::int32_t valueLength = 0;
};

// String-keyed text values that an object writes to describe itself. Two lists, attributes and
// children, each in the order in which its keys were first set; setting a key again replaces
// its value in place. Every setter returns the stored value text.
class PropertyBag {
public:
    enum class RectForm { kSize, kCorners }; // x, y, width, height or x, y, right, bottom

    const std::string& set(const std::string& key, std::string value, PropertyBagOptions = 0);
    const std::string& setString(const std::string& key, const juce::String& value,
                                 PropertyBagOptions = 0);
    const std::string& setString(const std::string& key, const char* value, PropertyBagOptions = 0);
    const std::string& setChar(const std::string& key, char value, PropertyBagOptions = 0);
    const std::string& setBool(const std::string& key, bool value, PropertyBagOptions = 0);
    const std::string& setUInt(const std::string& key, std::uint32_t value, PropertyBagOptions = 0);
    const std::string& setPointer(const std::string& key, const void* value,
                                  PropertyBagOptions = 0);
    // 4 decimals unless the options give them; trailing zeros are kept (1.5 gives "1.5000").
    const std::string& setFloat(const std::string& key, float value, PropertyBagOptions = 0);
    const std::string& setDouble(const std::string& key, double value, PropertyBagOptions = 0);

    const std::string& setInt2(const std::string& key, std::int32_t a, std::int32_t b,
                               PropertyBagOptions = 0);
    const std::string& setInt3(const std::string& key, std::int32_t a, std::int32_t b,
                               std::int32_t c, PropertyBagOptions = 0);
    const std::string& setInt4(const std::string& key, std::int32_t a, std::int32_t b,
                               std::int32_t c, std::int32_t d, PropertyBagOptions = 0);
    const std::string& setUInt2(const std::string& key, std::uint32_t a, std::uint32_t b,
                                PropertyBagOptions = 0);
    const std::string& setUInt3(const std::string& key, std::uint32_t a, std::uint32_t b,
                                std::uint32_t c, PropertyBagOptions = 0);
    const std::string& setUInt4(const std::string& key, std::uint32_t a, std::uint32_t b,
                                std::uint32_t c, std::uint32_t d, PropertyBagOptions = 0);
    // Two signed 32-bit values packed in 64 bits, the low half first.
    const std::string& setIntPair(const std::string& key, std::uint64_t packed,
                                  PropertyBagOptions = 0);
    const std::string& setFloat2(const std::string& key, Vec2f value, PropertyBagOptions = 0);
    const std::string& setFloat3(const std::string& key, Vec3f value, PropertyBagOptions = 0);
    const std::string& setFloat4(const std::string& key, Vec4f value, PropertyBagOptions = 0);
    const std::string& setIntRect(const std::string& key, const IntQuad& rect, RectForm form,
                                  PropertyBagOptions = 0);
    // x, y, width, height in x, y, z, w; 2 decimals unless the options give them.
    const std::string& setFloatRect(const std::string& key, Vec4f rect, RectForm form,
                                    PropertyBagOptions = 0);
    // printf into the child list.
    const std::string& setFormatted(const std::string& key, const char* format, ...)
        __attribute__((format(printf, 3, 4)));

    const std::vector<PropertyBagEntry>& attributes() const { return attributes_.entries; }
    const std::vector<PropertyBagEntry>& children() const { return children_.entries; }
    // The value of a key, or null.
    const std::string* find(const std::string& key, bool child = false) const;

private:
    struct List {
        std::map<std::string, std::size_t> index;
        std::vector<PropertyBagEntry> entries;
    };

    List attributes_;
    List children_;
};

} // namespace me
