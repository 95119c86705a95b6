#pragma once

#include <string_view>

#include "tests/support/recorded_request.h"

namespace engine::test {

// Decodes an application/x-www-form-urlencoded body into its fields, keeping their order:
// '+' reads as a space, %XX as that byte; a '%' not followed by two hex digits stays as it is,
// a piece without '=' is a name with an empty value, and empty pieces ("a=1&&b=2") are skipped.
NameValueList ParseFormFields(std::string_view body);

}  // namespace engine::test
