#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace engine::test {

using NameValueList = std::vector<std::pair<std::string, std::string>>;

// One part of a multipart/form-data body, as the server received it.
struct RecordedPart {
    std::string name;
    std::string fileName;     // empty for a plain text field
    std::string contentType;  // empty when the part carried none
    std::vector<std::uint8_t> bytes;

    std::string Text() const { return {bytes.begin(), bytes.end()}; }
};

// Everything a ScriptedHttpServer saw of one request.
struct RecordedRequest {
    std::string method;
    std::string path;                 // without the query
    std::string target;               // the request line's target, query included
    std::string contentType;          // the Content-Type header, "" when absent
    NameValueList headers;            // as sent by the client, in name order
    std::string body;                 // the raw body; empty for multipart, whose content is in `parts`
    NameValueList formFields;         // an x-www-form-urlencoded body, decoded, in the order sent
    std::vector<RecordedPart> parts;  // a multipart body, in the order sent

    bool HasHeader(std::string_view name) const;      // header names compare case-insensitively
    std::string Header(std::string_view name) const;  // "" when absent

    // The names of the form fields or multipart parts, in the order sent.
    std::vector<std::string> FieldNames() const;
    // The first form field or multipart part of that name as text, "" when absent.
    std::string Field(std::string_view name) const;
};

}  // namespace engine::test
