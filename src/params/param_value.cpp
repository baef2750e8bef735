/*
 * Builds typed values and compares them. Each factory starts from a default value and fills only
 * the type and the members that belong to it, so the rest stay at zero or empty. Equality looks at
 * the type first and then only at that type's members.
 */
#include "params/param_value.h"

#include <utility>

namespace me {

ParamValue ParamValue::checkbox(bool on) {
    ParamValue value;
    value.type_ = kCheckbox;
    value.flag_ = on ? 1 : 0;
    return value;
}

ParamValue ParamValue::integer(std::int32_t v) {
    ParamValue value;
    value.type_ = kInteger;
    value.int_ = v;
    return value;
}

ParamValue ParamValue::floating(float v) {
    ParamValue value;
    value.type_ = kFloat;
    value.float_ = v;
    return value;
}

ParamValue ParamValue::point(float x, float y) {
    ParamValue value;
    value.type_ = kPoint;
    value.x_ = x;
    value.y_ = y;
    return value;
}

ParamValue ParamValue::colour(std::int32_t rgb) {
    ParamValue value;
    value.type_ = kColour;
    // Shifting is done unsigned so that a negative input gives plain bytes: 0x00112233 becomes
    // {0x33, 0x22, 0x11}, and the top byte is dropped.
    const auto bits = std::uint32_t(rgb);
    value.colour_ = {std::uint8_t(bits), std::uint8_t(bits >> 8), std::uint8_t(bits >> 16)};
    return value;
}

ParamValue ParamValue::otherInt(std::int32_t v) {
    ParamValue value;
    value.type_ = kOtherInt;
    value.other_ = v;
    return value;
}

ParamValue ParamValue::flagInt(std::int32_t v) {
    ParamValue value;
    value.type_ = kFlagInt;
    // Shares flag_ with checkbox; only the type keeps flagInt(1) apart from checkbox(true).
    value.flag_ = v;
    return value;
}

ParamValue ParamValue::empty() {
    ParamValue value;
    value.type_ = kEmpty;
    return value;
}

ParamValue ParamValue::text(std::int32_t mode, std::string text) {
    ParamValue value;
    value.type_ = kText;
    value.textMode_ = mode;
    // For other modes the given text is discarded, so two values of mode 0 are equal whatever text
    // was passed.
    if (mode == 2)
        value.text_ = std::move(text);
    return value;
}

bool operator==(const ParamValue& a, const ParamValue& b) {
    if (a.type_ != b.type_)
        return false;
    switch (a.type_) {
    case ParamValue::kCheckbox:
    case ParamValue::kFlagInt:
        return a.flag_ == b.flag_;
    case ParamValue::kInteger:
        return a.int_ == b.int_;
    case ParamValue::kFloat:
        return a.float_ == b.float_;
    case ParamValue::kPoint:
        return a.x_ == b.x_ && a.y_ == b.y_;
    case ParamValue::kColour:
        return a.colour_ == b.colour_;
    case ParamValue::kOtherInt:
        return a.other_ == b.other_;
    case ParamValue::kText:
        return a.textMode_ == b.textMode_ && a.text_ == b.text_;
    case ParamValue::kNone:
    case ParamValue::kEmpty:
        return true;
    }
    // Reached only if type_ holds a number outside the enumeration.
    return true;
}

} // namespace me
