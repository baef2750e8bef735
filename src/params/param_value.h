#pragma once

#include <array>
#include <cstdint>
#include <string>

namespace me {

// A typed value that a value source hands to a parameter; only the members of its type are
// meaningful. A parameter takes a value of its own type as it is and draws its own value for any
// other (kNone above all).
class ParamValue {
public:
    enum Type : std::int32_t {
        kNone = 0,
        kCheckbox = 1,
        kInteger = 2, // also a 0-based choice item
        kFloat = 3,
        kPoint = 4,
        kColour = 5,
        kOtherInt = 6,
        kFlagInt = 7,
        kEmpty = 8,
        kText = 9,
    };

    ParamValue() = default;
    static ParamValue checkbox(bool on);
    static ParamValue integer(std::int32_t value);
    static ParamValue floating(float value);
    static ParamValue point(float x, float y);
    // The first three bytes of the value, lowest first.
    static ParamValue colour(std::int32_t rgb);
    static ParamValue otherInt(std::int32_t value);
    static ParamValue flagInt(std::int32_t value);
    static ParamValue empty();
    // Text modes 0 and 1 hold the empty text; 2 holds the given text.
    static ParamValue text(std::int32_t mode, std::string text);

    Type type() const { return type_; }
    float floatValue() const { return float_; }
    std::int32_t intValue() const { return int_; }
    std::int32_t flagValue() const { return flag_; }
    float x() const { return x_; }
    float y() const { return y_; }
    const std::array<std::uint8_t, 3>& colourBytes() const { return colour_; }
    std::int32_t otherIntValue() const { return other_; }
    std::int32_t textMode() const { return textMode_; }
    const std::string& textValue() const { return text_; }

    // Same type and equal members of that type; a NaN is never equal.
    friend bool operator==(const ParamValue& a, const ParamValue& b);

private:
    Type type_ = kNone;
    float float_ = 0.0f;
    std::int32_t int_ = 0;
    std::int32_t flag_ = 0;
    float x_ = 0.0f;
    float y_ = 0.0f;
    std::array<std::uint8_t, 3> colour_{};
    std::int32_t other_ = 0;
    std::int32_t textMode_ = 0;
    std::string text_;
};

} // namespace me
