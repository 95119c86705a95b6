#pragma once
// Reading a list answer ("getWallPost", "getClothes") straight into the client's parallel lists.
//
// Such an answer is a JSON object whose "result" is an array of objects; each element gives one
// entry of every list: the value text (answer_text.h) of one of its members, "" when it has no
// such member or is not an object. The usual answer is read in one pass over the text without
// building a document (JsonScan); anything that reader leaves aside goes through the library's
// parser and the answer_text readers instead, and both give the same lists and texts.
#include <array>
#include <cstddef>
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

// ReadListAnswer for a client that reads answers again and again: it keeps the lists an answer
// replaced and reuses their entries' storage for the next answer.
class ListAnswerReader {
public:
    // The lists one answer fills at most (the answers have three and four).
    static constexpr std::size_t kMaxFields = 8;

    std::optional<std::string> Read(std::string_view body, std::span<const ListField> fields);

    // The one-pass reader alone (for tests and the fuzz targets): true when it read the body,
    // with the same effect as Read; false, with the lists as they were, when it leaves the body
    // to the parser (every body that is not a JSON object included).
    bool ReadInOnePass(std::string_view body, std::span<const ListField> fields, std::string& flagJson);

private:
    std::array<std::vector<std::string>, kMaxFields> spare_;
};

// The parser's way alone: through the library's document and the answer_text readers.
std::optional<std::string> ReadListAnswerFromDocument(std::string_view body, std::span<const ListField> fields);

}  // namespace game
