#include "src/backend/list_answer.h"

#include <algorithm>
#include <array>

#include "src/backend/answer_text.h"
#include "src/backend/json_scan.h"
#include "src/backend/json_text_format.h"

namespace game {

namespace {

// The answer's top-level members the one-pass reader keeps track of (to see a name twice: the
// parser keeps the last value of a repeated name, at the first one's place, which is the
// parser's to sort out); answers have three.
constexpr std::size_t kMaxTopLevelMembers = 16;
constexpr std::size_t kMaxFields = ListAnswerReader::kMaxFields;

// Marks a member name the one-pass reader does not read.
const ListField kUnreadable{};

// A member name that is written in JSON exactly as it is (no escapes needed): the names the
// one-pass reader can match without decoding.
bool IsPlainName(std::string_view name) {
    return std::all_of(name.begin(), name.end(), [](char c) { return c >= 0x20 && c < 0x7F && c != '"' && c != '\\'; });
}

// The one-pass reader's work on one body; every Read* returns false to leave the body to the
// parser.
class OnePassReader {
public:
    // The elements' value texts go into `out` (one list per field, entries overwritten in
    // place so their storage is reused); `Count()` of them are the answer's.
    OnePassReader(std::string_view body, std::span<const ListField> fields, std::span<std::vector<std::string>> out)
        : in_(body), fields_(fields), out_(out) {}

    std::size_t Count() const { return count_; }

    bool Read(std::string& flagJson) {
        // Names that need decoding to compare, or one member read into two lists, are the
        // parser's way's to handle.
        for (std::size_t f = 0; f < fields_.size(); ++f) {
            if (!IsPlainName(fields_[f].member)) return false;
            for (std::size_t g = 0; g < f; ++g)
                if (fields_[g].member == fields_[f].member) return false;
        }
        in_.SkipSpace();
        if (!in_.Consume('{')) return false;
        in_.SkipSpace();
        if (in_.Consume('}')) return AtEndOfBody();  // no members: no flag, no result
        std::array<std::string_view, kMaxTopLevelMembers> names{};
        for (std::size_t count = 0;; ++count) {
            in_.SkipSpace();
            JsonScan::String name;
            if (in_.Peek() != '"' || !in_.ReadString(name) || name.escaped) return false;
            if (count == names.size() || std::find(names.begin(), names.begin() + count, name.raw) != names.begin() + count)
                return false;
            names[count] = name.raw;
            in_.SkipSpace();
            if (!in_.Consume(':')) return false;
            in_.SkipSpace();
            if (count == 0) {
                if (!ReadFlag(flagJson)) return false;  // a "result" in first place is the flag too
            } else if (name.raw == "result" && in_.Peek() == '[') {
                if (!ReadElements()) return false;
            } else if (!in_.SkipValue()) {
                return false;
            }
            in_.SkipSpace();
            if (in_.Consume('}')) return AtEndOfBody();
            if (!in_.Consume(',')) return false;
        }
    }

private:
    bool AtEndOfBody() {
        in_.SkipSpace();
        return in_.AtEnd();
    }

    bool ReadFlag(std::string& flagJson) {
        JsonScan::Scalar flag;
        if (!in_.ReadScalar(flag)) return false;  // an object or an array is written by the writer
        flagJson.clear();
        if (!flag.isString) {
            flagJson.assign(flag.text);
            return true;
        }
        flagJson += '"';
        if (flag.string.escaped) {
            JsonScan::DecodeString(flag.string.raw, scratch_);
            if (!AppendJsonEscaped(flagJson, scratch_)) return false;
        } else {
            flagJson.append(flag.string.raw);  // nothing in it needs escaping
        }
        flagJson += '"';
        return true;
    }

    bool ReadElements() {
        in_.Consume('[');
        in_.SkipSpace();
        if (in_.Consume(']')) return true;
        for (;;) {
            in_.SkipSpace();
            for (std::size_t f = 0; f < fields_.size(); ++f) values_[f] = {};
            if (in_.Peek() == '{') {
                if (!ReadElementObject()) return false;
            } else if (!in_.SkipValue()) {
                return false;
            }
            for (std::size_t f = 0; f < fields_.size(); ++f) {
                std::vector<std::string>& list = out_[f];
                if (count_ < list.size()) {
                    list[count_].assign(values_[f]);
                } else {
                    list.emplace_back(values_[f]);
                }
            }
            ++count_;
            in_.SkipSpace();
            if (in_.Consume(']')) return true;
            if (!in_.Consume(',')) return false;
        }
    }

    bool ReadElementObject() {
        in_.Consume('{');
        in_.SkipSpace();
        if (in_.Consume('}')) return true;
        for (;;) {
            in_.SkipSpace();
            const ListField* field = ConsumeExpectedName();
            if (!field) field = ReadNameAndFindField();
            if (field == &kUnreadable) return false;
            in_.SkipSpace();
            if (!in_.Consume(':')) return false;
            in_.SkipSpace();
            if (!field) {
                if (!in_.SkipValue()) return false;
            } else {
                // A repeated name overwrites: the parser keeps a name's last value.
                const auto f = static_cast<std::size_t>(field - fields_.data());
                if (!ReadValueText(values_[f], texts_[f])) return false;
            }
            in_.SkipSpace();
            if (in_.Consume('}')) return true;
            if (!in_.Consume(',')) return false;
        }
    }

    // The field whose turn it is, when its name comes next (consumed); nullptr otherwise.
    const ListField* ConsumeExpectedName() {
        if (fields_.empty()) return nullptr;
        const std::size_t f = nextField_ % fields_.size();
        if (!in_.ConsumeName(fields_[f].member)) return nullptr;
        nextField_ = f + 1;
        return &fields_[f];
    }

    // Reads a member's name: the field that reads that member, nullptr for a member no field
    // reads, &kUnreadable when the name is not for this reader.
    const ListField* ReadNameAndFindField() {
        JsonScan::String name;
        if (in_.Peek() != '"' || !in_.ReadString(name) || name.escaped) return &kUnreadable;
        return FindField(name.raw);
    }

    // The field that reads member `name`, or nullptr. Elements usually list their members in
    // the fields' order, so the search starts after the field found last (and the name is
    // first tried against that one before it is read at all).
    const ListField* FindField(std::string_view name) {
        for (std::size_t tried = 0; tried < fields_.size(); ++tried) {
            const std::size_t f = (nextField_ + tried) % fields_.size();
            if (fields_[f].member == name) {
                nextField_ = f + 1;
                return &fields_[f];
            }
        }
        return nullptr;
    }

    // The value text of a scalar, as a view into the body, a literal, or `text` (where it
    // had to be made); an object or an array is left to the writer.
    bool ReadValueText(std::string_view& out, std::string& text) {
        JsonScan::Scalar value;
        if (!in_.ReadScalar(value)) return false;
        if (!value.isString) {
            // Numbers and literals are written without quotes or spaces. A number's text may be
            // in the reader's buffer, which the next number overwrites.
            text.assign(value.text);
            out = text;
            return true;
        }
        if (value.string.escaped) {
            JsonScan::DecodeString(value.string.raw, scratch_);
            if (!StringValueText(text, scratch_)) return false;
            out = text;
            return true;
        }
        // Nothing to escape, so the value text is the content without its outer spaces (it
        // holds no other white space: control characters are invalid unescaped).
        const std::string_view raw = value.string.raw;
        if (raw.empty() || (raw.front() != ' ' && raw.back() != ' ')) {
            out = raw;
            return true;
        }
        const std::size_t first = raw.find_first_not_of(' ');
        out = first == std::string_view::npos ? std::string_view() : raw.substr(first, raw.find_last_not_of(' ') - first + 1);
        return true;
    }

    JsonScan in_;
    std::span<const ListField> fields_;
    std::span<std::vector<std::string>> out_;
    std::size_t count_ = 0;
    std::size_t nextField_ = 0;
    std::string scratch_;
    // Each field's value text for the current element, "" when it has no such member (or is
    // not an object); they point into the body or into texts_, where a text had to be made.
    // (Reset per element for the fields in use only: clearing the whole array costs more.)
    std::array<std::string_view, kMaxFields> values_;
    std::array<std::string, kMaxFields> texts_;
};

}  // namespace

bool ListAnswerReader::ReadInOnePass(std::string_view body, std::span<const ListField> fields, std::string& flagJson) {
    if (fields.size() > kMaxFields) return false;
    // The texts go into the spare lists; the answer's lists change only once the whole body
    // has been read (one that turns out invalid, or not for this reader, leaves them as they
    // were), and then trade places with the spares, whose entries' storage the next answer reuses.
    OnePassReader reader(body, fields, std::span(spare_.data(), fields.size()));
    if (!reader.Read(flagJson)) return false;
    for (std::size_t f = 0; f < fields.size(); ++f) {
        spare_[f].resize(reader.Count());
        fields[f].list->swap(spare_[f]);
    }
    return true;
}

std::optional<std::string> ListAnswerReader::Read(std::string_view body, std::span<const ListField> fields) {
    std::string flagJson;
    if (ReadInOnePass(body, fields, flagJson)) return flagJson;
    return ReadListAnswerFromDocument(body, fields);
}

std::optional<std::string> ReadListAnswerFromDocument(std::string_view body, std::span<const ListField> fields) {
    const std::optional<Json> answer = ParseAnswerObject(body);
    if (!answer) return std::nullopt;
    for (const ListField& field : fields) field.list->clear();
    if (const Json* elements = Member(*answer, "result"); elements && elements->is_array()) {
        for (const Json& element : *elements) {
            for (const ListField& field : fields) field.list->push_back(MemberText(&element, std::string(field.member)));
        }
    }
    return FlagJsonText(*answer);
}

std::optional<std::string> ReadListAnswer(std::string_view body, std::span<const ListField> fields) {
    ListAnswerReader reader;
    return reader.Read(body, fields);
}

}  // namespace game
