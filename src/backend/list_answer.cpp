/*
 * Parses the body first and clears the lists only once it proved to be an object, then walks the
 * elements once.
 */
#include "src/backend/list_answer.h"

#include "src/backend/answer_text.h"

namespace game {

std::optional<std::string> ReadListAnswer(std::string_view body, std::span<const ListField> fields) {
    const std::optional<Json> answer = ParseAnswerObject(body);
    if (!answer) return std::nullopt;
    for (const ListField& field : fields) field.list->clear();
    if (const Json* elements = Member(*answer, "result"); elements && elements->is_array()) {
        for (const Json& element : *elements) {
            // Every list grows for every element, so one index means the same element in all of
            // them.
            for (const ListField& field : fields) field.list->push_back(MemberText(&element, std::string(field.member)));
        }
    }
    return FlagJsonText(*answer);
}

}  // namespace game
