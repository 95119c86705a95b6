/*
 * Finds a field by scanning in order; a later Add may invalidate the returned view.
 */
#include "server/form.h"

namespace server {

std::optional<std::string_view> Form::Get(std::string_view name) const {
    for (const auto& [fieldName, value] : fields_) {
        if (fieldName == name) return std::string_view(value);
    }
    return std::nullopt;
}

}  // namespace server
