/*
 * Lookups over a recorded request: header names match without regard to case, while field names
 * must match exactly. Form fields are searched before multipart parts, and the first match wins.
 */
#include "tests/support/recorded_request.h"

#include <algorithm>
#include <cctype>

namespace engine::test {

namespace {

bool SameName(std::string_view a, std::string_view b) {
    // The four-iterator form of std::equal also compares lengths, so "Accept" does not match
    // "Accept-Language".
    return std::equal(a.begin(), a.end(), b.begin(), b.end(), [](char x, char y) {
        // The casts matter because std::tolower is undefined for negative values, which a plain
        // char above 127 can have.
        return std::tolower(static_cast<unsigned char>(x)) == std::tolower(static_cast<unsigned char>(y));
    });
}

}  // namespace

bool RecordedRequest::HasHeader(std::string_view name) const {
    return std::any_of(headers.begin(), headers.end(),
                       [&](const auto& header) { return SameName(header.first, name); });
}

std::string RecordedRequest::Header(std::string_view name) const {
    for (const auto& [key, value] : headers) {
        if (SameName(key, name)) return value;
    }
    // A header sent with an empty value gives the same result; HasHeader tells the two apart.
    return {};
}

std::vector<std::string> RecordedRequest::FieldNames() const {
    std::vector<std::string> names;
    // Repeated names are kept, one entry for each time they were sent.
    for (const auto& field : formFields) names.push_back(field.first);
    for (const auto& part : parts) names.push_back(part.name);
    return names;
}

std::string RecordedRequest::Field(std::string_view name) const {
    for (const auto& [key, value] : formFields) {
        if (key == name) return value;
    }
    for (const auto& part : parts) {
        if (part.name == name) return part.Text();
    }
    return {};
}

}  // namespace engine::test
