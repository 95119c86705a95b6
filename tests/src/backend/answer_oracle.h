#pragma once
// The answer readers as they were first written, straight through the JSON library: parse into
// a document, write each value back with the library's writer, turn quotes into spaces, trim.
// Slow, but plainly what the value text is; the fast readers must give the same on any body.
#include <algorithm>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "engine/core/json.h"

namespace game::test {

using engine::Json;

inline std::string OracleJsonText(const Json& value) {
    // The writer recurses per level; values nested over 256 levels read as "".
    std::vector<std::pair<const Json*, std::size_t>> pending{{&value, 1}};
    while (!pending.empty()) {
        const auto [v, depth] = pending.back();
        pending.pop_back();
        if (!v->is_structured()) continue;
        if (depth > 256) return {};
        for (const Json& child : *v) pending.emplace_back(&child, depth + 1);
    }
    return value.dump(-1, ' ', false, Json::error_handler_t::replace);
}

inline std::string OracleValueText(const Json& value) {
    std::string text = OracleJsonText(value);
    std::replace(text.begin(), text.end(), '"', ' ');
    const auto space = [](char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\f' || c == '\v'; };
    const auto first = std::find_if_not(text.begin(), text.end(), space);
    const auto last = std::find_if_not(text.rbegin(), text.rend(), space).base();
    return first < last ? std::string(first, last) : std::string();
}

// What a list answer handler ends up with: nullopt when the body is not a JSON object (the
// lists are left alone), otherwise the first member's written text and one list per member.
struct OracleListAnswer {
    std::string flagJson;
    std::vector<std::vector<std::string>> lists;
};

inline std::optional<OracleListAnswer> OracleReadList(std::string_view body, const std::vector<std::string>& members) {
    const Json answer = Json::parse(body.begin(), body.end(), nullptr, false);
    if (answer.is_discarded() || !answer.is_object()) return std::nullopt;
    OracleListAnswer out;
    out.flagJson = answer.empty() ? std::string() : OracleJsonText(*answer.begin());
    out.lists.resize(members.size());
    const auto result = answer.find("result");
    if (result == answer.end() || !result->is_array()) return out;
    for (const Json& element : *result) {
        for (std::size_t f = 0; f < members.size(); ++f) {
            std::string text;
            if (element.is_object()) {
                const auto member = element.find(members[f]);
                if (member != element.end()) text = OracleValueText(*member);
            }
            out.lists[f].push_back(std::move(text));
        }
    }
    return out;
}

}  // namespace game::test
