#include "src/backend/answer_text.h"

#include <cstdint>
#include <utility>
#include <vector>

#include "src/backend/json_text_format.h"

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
}  // namespace

std::optional<Json> ParseAnswerObject(std::string_view body) {
    Json parsed = Json::parse(body.begin(), body.end(), nullptr, /*allow_exceptions=*/false);
    if (parsed.is_discarded() || !parsed.is_object()) return std::nullopt;
    return parsed;
}

std::string JsonText(const Json& value) {
    // Scalars are written here directly, as the writer would write them: the writer is built
    // per call and costs far more than the few bytes of an id or a price.
    std::string text;
    switch (value.type()) {
        case Json::value_t::string:
            text += '"';
            if (!AppendJsonEscaped(text, value.get_ref<const std::string&>())) break;  // the writer replaces bad bytes
            text += '"';
            return text;
        case Json::value_t::number_integer: AppendWholeNumber(text, value.get<std::int64_t>()); return text;
        case Json::value_t::number_unsigned: AppendWholeNumber(text, value.get<std::uint64_t>()); return text;
        case Json::value_t::number_float: AppendFloatNumber(text, value.get<double>()); return text;
        case Json::value_t::boolean: return value.get<bool>() ? "true" : "false";
        case Json::value_t::null: return "null";
        case Json::value_t::object:
        case Json::value_t::array:
            // Too deep to write: read as an empty value (not a success flag, not an id, no text).
            if (NestedDeeperThan(value, kMaxWrittenDepth)) return {};
            break;
        case Json::value_t::binary:
        case Json::value_t::discarded: break;
    }
    return value.dump(-1, ' ', /*ensure_ascii=*/false, Json::error_handler_t::replace);
}

std::string ValueText(const Json& value) {
    std::string text;
    if (value.is_string() && StringValueText(text, value.get_ref<const std::string&>())) return text;
    text = JsonText(value);
    QuotesToSpacesTrimmed(text);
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
