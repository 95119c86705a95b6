#pragma once
// A routine's wait for an HTTP request:
//
//   auto request = http.Get(url);
//   auto done = WaitForRequest(request);
//   co_await done;
//   ... request->Body() ...
//
// The routine resumes in the first later frame in which the request is done, after the
// client's Poll of that frame (hook Poll into Phase::BeforeRoutines). Bind the wait to a
// local before co_await: g++ 12 mishandles co_await on a temporary holding a capturing lambda.
#include <memory>
#include <utility>

#include "engine/core/routine.h"
#include "engine/net/http_request.h"

namespace engine {

// The wait keeps the request alive; an empty request counts as done at once.
inline detail::SetWait WaitForRequest(std::shared_ptr<const HttpRequest> request) {
    return WaitUntil([request = std::move(request)] { return !request || request->IsDone(); });
}

}  // namespace engine
