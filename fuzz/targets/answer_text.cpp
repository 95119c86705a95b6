// The backend answer readers fed arbitrary bodies: parsing, the value text of every value in
// the answer (as deep as it goes), the success flag and the flag's JSON text. None of them may
// throw or crash on anything the network can send.
#include <cstddef>
#include <cstdint>
#include <string_view>

#include "src/backend/answer_text.h"

namespace {

void ReadEverything(const game::Json& value, int depth) {
    (void)game::ValueText(value);
    if (depth > 64) return;  // the walk, not the readers, would otherwise recurse without end
    if (value.is_object()) {
        for (auto it = value.begin(); it != value.end(); ++it) {
            (void)game::MemberText(&value, it.key());
            ReadEverything(it.value(), depth + 1);
        }
    } else if (value.is_array()) {
        for (const auto& element : value) {
            (void)game::MemberText(&element, "result");  // not an object: ""
            ReadEverything(element, depth + 1);
        }
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string_view body(reinterpret_cast<const char*>(data), size);
    const std::optional<game::Json> answer = game::ParseAnswerObject(body);
    if (!answer) return 0;
    if (!answer->is_object()) __builtin_trap();  // the reader promises an object or nothing
    const bool success = game::IsSuccess(*answer);
    const game::Json* first = game::FirstMember(*answer);
    if (success && (!first || game::ValueText(*first) != "1")) __builtin_trap();
    (void)game::FlagJsonText(*answer);
    (void)game::Member(nullptr, "result");
    ReadEverything(*answer, 0);
    return 0;
}
