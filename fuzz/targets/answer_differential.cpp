// The fast answer readers against the readers as first written (tests/src/backend/
// answer_oracle.h), on arbitrary bodies: a list answer read in one pass, or through the
// document, must give the same lists and flag text as the oracle, and a body the one-pass
// reader leaves aside must leave the lists alone; every value of a body that parses must have
// the same value text and written text as the oracle gives it. Any difference traps.
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "src/backend/answer_text.h"
#include "src/backend/list_answer.h"
#include "tests/src/backend/answer_oracle.h"

namespace {

using Lists = std::vector<std::vector<std::string>>;

const std::vector<std::string> kClothes = {"cloth_id", "price", "status"};
const std::vector<std::string> kWall = {"wall_post_id", "post_image", "post_like", "count_like"};

void Check(bool ok) {
    if (!ok) __builtin_trap();
}

std::vector<game::ListField> FieldsInto(const std::vector<std::string>& members, Lists& lists) {
    std::vector<game::ListField> fields;
    for (std::size_t f = 0; f < members.size(); ++f) fields.push_back({members[f], &lists[f]});
    return fields;
}

void CheckListAnswer(std::string_view body, const std::vector<std::string>& members, game::ListAnswerReader& reused) {
    const std::optional<game::test::OracleListAnswer> expected = game::test::OracleReadList(body, members);
    const Lists untouched(members.size(), {"old"});

    Lists lists = untouched;
    std::vector<game::ListField> fields = FieldsInto(members, lists);
    const std::optional<std::string> flag = reused.Read(body, fields);
    Check(flag.has_value() == expected.has_value());
    Check(expected ? (*flag == expected->flagJson && lists == expected->lists) : lists == untouched);

    Lists alone = untouched;
    fields = FieldsInto(members, alone);
    game::ListAnswerReader fresh;
    std::string onePassFlag;
    if (fresh.ReadInOnePass(body, fields, onePassFlag)) {
        Check(expected && onePassFlag == expected->flagJson && alone == expected->lists);
    } else {
        Check(alone == untouched);
    }
}

void CheckValues(const game::Json& value, int depth) {
    Check(game::ValueText(value) == game::test::OracleValueText(value));
    Check(game::JsonText(value) == game::test::OracleJsonText(value));
    if (depth > 16 || !value.is_structured()) return;  // deeper values are written whole above
    for (const game::Json& child : value) CheckValues(child, depth + 1);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string_view body(reinterpret_cast<const char*>(data), size);
    game::ListAnswerReader reused;  // read twice, as the client's reader is
    CheckListAnswer(body, kClothes, reused);
    CheckListAnswer(body, kWall, reused);
    CheckListAnswer(body, kClothes, reused);
    const game::Json parsed = game::Json::parse(body.begin(), body.end(), nullptr, false);
    if (!parsed.is_discarded()) CheckValues(parsed, 0);
    return 0;
}
