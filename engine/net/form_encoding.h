#pragma once

#include <string>
#include <utility>
#include <vector>

namespace engine {

using FormFields = std::vector<std::pair<std::string, std::string>>;

// The application/x-www-form-urlencoded body for the fields, in the order given: names and
// values percent-escaped (every byte but A-Z a-z 0-9 - . _ ~ as %XX with upper-case hex digits,
// so a space is %20, not '+'), pairs joined by '&'. The same bytes on every platform.
std::string EncodeForm(const FormFields& fields);

}  // namespace engine
