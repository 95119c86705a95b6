#pragma once
// Floating-point numbers to and from text in the C locale, the way std::from_chars and
// std::to_chars do it. The browser's C++ library (libc++ 14) has those for whole numbers only,
// so there the same results come from strtof and snprintf, which are in the C locale there.
#include <optional>
#include <string>
#include <string_view>

namespace engine {

// A decimal number (digits, optional '.', optional exponent, optional leading '-') at the front
// of text, taken off it; nothing (and text untouched) when text does not start with one or its
// value is out of a float's range. No spaces, no '+', no hex, no "inf" or "nan".
std::optional<float> TakeFloat(std::string_view& text);

// The shortest text that reads back as the same float ("0.5", "12", "1e+20").
std::string ShortestFloatText(float value);

// The strtof/snprintf forms of the two, which TakeFloat and ShortestFloatText use where the
// library has no floating-point from_chars/to_chars; compiled everywhere so both can be checked.
std::optional<float> TakeFloatWithStrtof(std::string_view& text);
std::string ShortestFloatTextWithSnprintf(float value);

}  // namespace engine
