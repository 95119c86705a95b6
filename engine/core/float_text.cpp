#include "engine/core/float_text.h"

#include <cctype>
#include <cerrno>
#include <charconv>
#include <cstdio>
#include <cstdlib>
#include <system_error>

namespace engine {

namespace {
// The length of the decimal number at the front of text in from_chars' general form:
// -?digits[.digits][(e|E)[+-]?digits]; 0 when there is none.
std::size_t DecimalLength(std::string_view text) {
    std::size_t i = 0, digits = 0;
    const auto isDigit = [&](std::size_t at) { return at < text.size() && std::isdigit(static_cast<unsigned char>(text[at])); };
    if (i < text.size() && text[i] == '-') ++i;
    while (isDigit(i)) ++i, ++digits;
    if (i < text.size() && text[i] == '.') {
        ++i;
        while (isDigit(i)) ++i, ++digits;
    }
    if (digits == 0) return 0;
    if (i < text.size() && (text[i] == 'e' || text[i] == 'E')) {
        std::size_t e = i + 1;
        if (e < text.size() && (text[e] == '+' || text[e] == '-')) ++e;
        if (isDigit(e)) {
            while (isDigit(e)) ++e;
            i = e;
        }
    }
    return i;
}
}  // namespace

std::optional<float> TakeFloatWithStrtof(std::string_view& text) {
    const std::size_t length = DecimalLength(text);
    if (length == 0) return std::nullopt;
    const std::string number(text.substr(0, length));
    errno = 0;
    const float value = std::strtof(number.c_str(), nullptr);
    if (errno == ERANGE) return std::nullopt;
    text.remove_prefix(length);
    return value;
}

std::string ShortestFloatTextWithSnprintf(float value) {
    char buffer[32];
    for (int precision = 1; precision <= 9; ++precision) {
        std::snprintf(buffer, sizeof buffer, "%.*g", precision, static_cast<double>(value));
        if (std::strtof(buffer, nullptr) == value) break;
    }
    return buffer;
}

#if defined(_LIBCPP_VERSION) && _LIBCPP_VERSION < 170000
std::optional<float> TakeFloat(std::string_view& text) { return TakeFloatWithStrtof(text); }
std::string ShortestFloatText(float value) { return ShortestFloatTextWithSnprintf(value); }
#else
std::optional<float> TakeFloat(std::string_view& text) {
    float value = 0;
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value, std::chars_format::general);
    if (error != std::errc() || end == text.data()) return std::nullopt;
    text.remove_prefix(static_cast<std::size_t>(end - text.data()));
    return value;
}

std::string ShortestFloatText(float value) {
    char buffer[32];
    const auto [end, error] = std::to_chars(buffer, buffer + sizeof buffer, value);
    if (error != std::errc()) return std::to_string(value);
    return std::string(buffer, end);
}
#endif

}  // namespace engine
