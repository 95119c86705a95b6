#pragma once

#include <string>
#include <utility>
#include <vector>

namespace engine {

using FormFields = std::vector<std::pair<std::string, std::string>>;

// The application/x-www-form-urlencoded body for the fields, in the order given: names and
// values escaped by libcurl (every byte but A-Z a-z 0-9 - . _ ~ as %XX, a space as %20), pairs
// joined by '&'. Throws std::bad_alloc when curl runs out of memory.
std::string EncodeForm(const FormFields& fields);

}  // namespace engine
