#pragma once
// The decoded text fields of one request (a URL-encoded form or the text parts of a
// multipart body), in the order they arrived.

#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace server {

class Form {
  public:
    Form() = default;
    Form(std::initializer_list<std::pair<std::string, std::string>> fields) : fields_(fields) {}

    void Add(std::string name, std::string value) { fields_.emplace_back(std::move(name), std::move(value)); }

    // The first field of that name; a repeated field does not override it.
    std::optional<std::string_view> Get(std::string_view name) const;
    // The field's value, or the empty text when it is absent.
    std::string_view GetOrEmpty(std::string_view name) const {
        return Get(name).value_or(std::string_view{});
    }

  private:
    std::vector<std::pair<std::string, std::string>> fields_;
};

}  // namespace server
