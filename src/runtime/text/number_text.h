#pragma once

#include <cstdint>
#include <string>

// The number texts of messages and property bags.
namespace me {

std::string decimalText(std::int32_t value);
std::string decimalText(std::uint32_t value);
std::string decimalText(std::int64_t value);
std::string decimalText(std::uint64_t value);
// "0x0000002A" and "0x000000000000002A": code-like values in messages and property bags.
std::string hex32Text(std::uint32_t value);
std::string hex64Text(std::uint64_t value);
// Plain: shortest of fixed and exponent form ("%g"); alternate: exponent form ("%e"). A
// precision of 0 or more fixes the digits after the point.
std::string floatText(double value, bool alternate, int precision);

// Puts fill characters in front up to width; a longer text stays whole.
void padFront(std::string& text, int width, char fill);

} // namespace me
