/*
 * Edits the field's text and mirrors it to the label, placeholder and focus indicator. AppendText
 * and Backspace change `text` and then call ShowText, which derives the whole display from the
 * current state. Both step by Utf8CharLength so that edits fall on character boundaries.
 */
#include "engine/widgets/input_field.h"

#include "engine/core/scene_object.h"
#include "engine/widgets/text_layout.h"
#include "engine/core/schema.h"

namespace engine {

void InputField::Describe(Schema<InputField>& s) {
    s.Field("text", &InputField::text)
        .Field("textComponent", &InputField::textComponent)
        .Field("placeholder", &InputField::placeholder)
        .Field("characterLimit", &InputField::characterLimit)
        .Field("byteLimit", &InputField::byteLimit)
        .Field("focusIndicator", &InputField::focusIndicator);
}

namespace {
std::size_t CharacterCount(std::string_view s) {
    std::size_t n = 0;
    for (std::size_t i = 0; i < s.size(); i += Utf8CharLength(s, i)) ++n;
    return n;
}
}  // namespace

void InputField::AppendText(std::string_view typed) {
    std::size_t count = CharacterCount(text);
    for (std::size_t i = 0; i < typed.size();) {
        const std::size_t n = Utf8CharLength(typed, i);
        // The first character over a limit ends the input instead of being skipped: with byteLimit
        // 4 and "abc" present, typing "éx" adds nothing, since é needs 2 bytes.
        if (characterLimit != 0 && count >= characterLimit) break;
        if (byteLimit != 0 && text.size() + n > byteLimit) break;
        if (typed[i] != '\n' && typed[i] != '\r') {
            text.append(typed.substr(i, n));
            ++count;
        }
        i += n;
    }
    ShowText();
}

void InputField::Backspace() {
    if (text.empty()) return;
    std::size_t last = 0;
    // Walks from the front to find where the last character starts: for "aé" `last` ends at 1, and
    // both bytes of é go.
    for (std::size_t i = 0; i < text.size(); i += Utf8CharLength(text, i)) last = i;
    text.erase(last);
    ShowText();
}

void InputField::ShowText() {
    const bool editing = focused && enabled;
    if (Label* l = textComponent.Get()) {
        l->text = text;
        l->caret = editing;
    }
    if (Label* p = placeholder.Get()) p->enabled = text.empty();
    // Runs every frame, so SetActive is called only on a change.
    if (SceneObject* f = focusIndicator.Get(); f && f->activeSelf() != editing) f->SetActive(editing);
}

void InputField::Start() {
    // What the user types is shown as typed, tags included, on one line.
    if (Label* l = textComponent.Get()) {
        l->richText = false;
        l->singleLine = true;
    }
    ShowText();
}

}  // namespace engine
