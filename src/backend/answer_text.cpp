#include "src/backend/answer_text.h"

#include <algorithm>
#include <utility>
#include <vector>

namespace game {

namespace {

// The JSON writer recurses once per level of nesting, so a value nested as deeply as the parser
// allows (it keeps its own stack) would exhaust the thread's stack when written. No answer of
// the backend nests anywhere near this deep.
constexpr std::size_t kMaxWrittenDepth = 256;

bool NestedDeeperThan(const Json& value, std::size_t limit) {
    std::vector<std::pair<const Json*, std::size_t>> pending{{&value, 1}};
    while (!pending.empty()) {
        const auto [v, depth] = pending.back();
        pending.pop_back();
        if (!v->is_structured()) continue;
        if (depth > limit) return true;
        for (const Json& child : *v) pending.emplace_back(&child, depth + 1);
    }
    return false;
}

bool IsTrimmedSpace(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\f' || c == '\v'; }

}  // namespace

std::optional<Json> ParseAnswerObject(std::string_view body) {
    Json parsed = Json::parse(body.begin(), body.end(), nullptr, /*allow_exceptions=*/false);
    if (parsed.is_discarded() || !parsed.is_object()) return std::nullopt;
    return parsed;
}

std::string JsonText(const Json& value) {
    // Too deep to write: read as an empty value (not a success flag, not an id, no text).
    if (value.is_structured() && NestedDeeperThan(value, kMaxWrittenDepth)) return {};
    return value.dump(-1, ' ', /*ensure_ascii=*/false, Json::error_handler_t::replace);
}

std::string ValueText(const Json& value) {
    std::string text = JsonText(value);
    std::replace(text.begin(), text.end(), '"', ' ');
    const auto last = std::find_if_not(text.rbegin(), text.rend(), IsTrimmedSpace).base();
    text.erase(last, text.end());
    const auto first = std::find_if_not(text.begin(), text.end(), IsTrimmedSpace);
    text.erase(text.begin(), first);
    return text;
}

const Json* Member(const Json& object, const std::string& name) {
    if (!object.is_object()) return nullptr;
    const auto it = object.find(name);
    return it == object.end() ? nullptr : &*it;
}

const Json* Member(const Json* object, const std::string& name) { return object ? Member(*object, name) : nullptr; }

std::string MemberText(const Json* object, const std::string& name) {
    const Json* member = Member(object, name);
    return member ? ValueText(*member) : std::string();
}

const Json* FirstMember(const Json& object) {
    if (!object.is_object() || object.empty()) return nullptr;
    return &*object.begin();
}

bool IsSuccess(const Json& answer) {
    const Json* flag = FirstMember(answer);
    return flag && ValueText(*flag) == "1";
}

std::string FlagJsonText(const Json& answer) {
    const Json* flag = FirstMember(answer);
    return flag ? JsonText(*flag) : std::string();
}

}  // namespace game
