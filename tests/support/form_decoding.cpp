/*
 * Splits a form body at each '&' and each piece at its first '=', and only then decodes names and
 * values, so an escaped %26 or %3D ends up as data and not as a separator.
 */
#include "tests/support/form_decoding.h"

#include <string>

namespace engine::test {

namespace {

int HexValue(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}

std::string Decode(std::string_view text) {
    std::string out;
    out.reserve(text.size());
    for (std::size_t i = 0; i < text.size(); ++i) {
        const char c = text[i];
        if (c == '+') {
            out += ' ';
        } else if (c == '%' && i + 2 < text.size() && HexValue(text[i + 1]) >= 0 &&
                   HexValue(text[i + 2]) >= 0) {
            // Both digits are known to be hex here: %2B gives 2 * 16 + 11 = 43, a '+', which stays
            // a plus because i then skips past the digits.
            out += static_cast<char>(HexValue(text[i + 1]) * 16 + HexValue(text[i + 2]));
            i += 2;
        } else {
            out += c;
        }
    }
    return out;
}

}  // namespace

NameValueList ParseFormFields(std::string_view body) {
    NameValueList fields;
    while (!body.empty()) {
        const std::size_t end = body.find('&');
        const std::string_view piece = body.substr(0, end);
        // The last piece has no '&' after it, so the rest becomes empty and the loop ends.
        body = end == std::string_view::npos ? std::string_view() : body.substr(end + 1);
        if (piece.empty()) continue;
        const std::size_t equals = piece.find('=');
        if (equals == std::string_view::npos) {
            fields.emplace_back(Decode(piece), std::string());
        } else {
            fields.emplace_back(Decode(piece.substr(0, equals)), Decode(piece.substr(equals + 1)));
        }
    }
    return fields;
}

}  // namespace engine::test
