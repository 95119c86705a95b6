#pragma once
// Reading a list answer ("getWallPost", "getClothes") into the client's parallel lists.
//
// Such an answer is a JSON object whose "result" is an array of objects; each element gives one
// entry of every list: the value text (answer_text.h) of one of its members, "" when it has no
// such member or is not an object.
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace game {

// One list to fill: the member of each element it takes, and the list.
struct ListField {
    std::string_view member;
    std::vector<std::string>* list;
};

// When `body` is a JSON object: every list now holds exactly one entry per element of "result"
// (none when "result" is absent or not an array), and the result is the answer's first member
// as the JSON writer writes it (FlagJsonText; "" for an empty object). Otherwise nullopt, and
// the lists keep what they held.
std::optional<std::string> ReadListAnswer(std::string_view body, std::span<const ListField> fields);

}  // namespace game
