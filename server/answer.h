#pragma once
// The JSON answers of the API. Clients find the success flag by position, so it is always
// the first member: {"status": 1|0, "message": "...", "result": ...}. Every failure also
// carries a 4xx or 5xx HTTP status, so a flag of 1 and a 200 always go together.

#include <nlohmann/json.hpp>

#include <string>
#include <string_view>

namespace server {

using Json = nlohmann::ordered_json;

struct Answer {
    int httpStatus = 200;
    std::string contentType = "application/json";
    std::string body;
};

Answer Success(std::string_view message, const Json& result);
Answer Failure(int httpStatus, std::string_view message, const Json& result = Json::object());
// What a request gets when handling it threw: no detail of the cause leaves the server.
Answer InternalError();
// What a request gets when the storage failed (disk full, the database or the picture
// folder missing, read-only or damaged): 503, no detail of the cause.
Answer StorageUnavailable();

// JSON text that never throws: invalid UTF-8 in stored or echoed text is replaced by
// U+FFFD instead of failing the answer; valid non-ASCII text is written as it is.
std::string DumpJson(const Json& value);

}  // namespace server
