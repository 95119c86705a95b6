#pragma once
// Reading the backend's JSON answers. Every value is read as its "value text": the value as
// the JSON writer writes it back (strings quoted and escaped; numbers, true, false and null as
// their literals), every double quote turned into a space, then trimmed. The success flag is
// the answer's first member, whatever its name, and counts as success when its value text is
// exactly "1". Nothing here throws on anything the network can send.
#include <optional>
#include <string>
#include <string_view>

#include "engine/core/json.h"

namespace game {

using engine::Json;

// The answer body as a JSON object; nullopt for an empty body, invalid JSON or any other value.
std::optional<Json> ParseAnswerObject(std::string_view body);

// The value as the JSON writer writes it (invalid UTF-8 replaced, never thrown); "" for a
// value nested more than 256 levels deep, which the writer could not write without
// exhausting the stack.
std::string JsonText(const Json& value);

// The value text of a value.
std::string ValueText(const Json& value);

// A member of an object, or nullptr when `object` is not an object or has no such member.
const Json* Member(const Json& object, const std::string& name);
const Json* Member(const Json* object, const std::string& name);

// The value text of a member; "" when it is absent.
std::string MemberText(const Json* object, const std::string& name);

// The first member of an object in document order, or nullptr when it has none.
const Json* FirstMember(const Json& object);

// The success flag: the first member's value text is "1".
bool IsSuccess(const Json& answer);

// The first member as the JSON writer writes it (quotes included); "" when there is none.
std::string FlagJsonText(const Json& answer);

}  // namespace game
