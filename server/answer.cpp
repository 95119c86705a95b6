/*
 * Builds the API's JSON answers through one shared function, Make, so that key order and encoding
 * are the same for successes and failures.
 */
#include "server/answer.h"

namespace server {

namespace {

Answer Make(int httpStatus, int flag, std::string_view message, const Json& result) {
    // ordered_json keeps insertion order; plain nlohmann::json would sort the keys and put
    // "message" first.
    Json body = Json::object();
    body["status"] = flag;  // first member: the success flag
    body["message"] = message;
    body["result"] = result;
    return Answer{httpStatus, "application/json", DumpJson(body)};
}

}  // namespace

Answer Success(std::string_view message, const Json& result) {
    return Make(200, 1, message, result);
}

Answer Failure(int httpStatus, std::string_view message, const Json& result) {
    return Make(httpStatus, 0, message, result);
}

Answer InternalError() {
    return Failure(
        500,
        "the server failed to handle this request; try again later, and tell the operator if it persists");
}

Answer StorageUnavailable() {
    return Failure(503,
                   "storage is unavailable: the server cannot store or read its data right now (the operator "
                   "sees why in its log); nothing of this request was kept, try again later");
}

std::string DumpJson(const Json& value) {
    // An indent of -1 gives compact one-line text; the default handler, strict, would throw on
    // invalid UTF-8.
    return value.dump(-1, ' ', false, Json::error_handler_t::replace);
}

}  // namespace server
