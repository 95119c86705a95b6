#pragma once
// A one-line text entry: focused by a click, shows typed text in its label, backspace
// deletes the last character. The input module delivers the typing; Return or Escape, or
// a press anywhere else, ends the editing.
#include <string>
#include <string_view>

#include "engine/core/behaviour.h"
#include "engine/core/type_info.h"
#include "engine/widgets/label.h"

namespace engine {

class InputField : public Behaviour {
public:
    static constexpr const char* kTypeName = "InputField";
    std::string text;
    Handle<Label> textComponent;  // shows `text`
    Handle<Label> placeholder;    // shown while `text` is empty
    std::size_t characterLimit = 0;  // 0: none; counted in characters, not bytes
    bool focused = false;
    static void Describe(Schema<InputField>& s) {
        s.Field("text", &InputField::text)
            .Field("textComponent", &InputField::textComponent)
            .Field("placeholder", &InputField::placeholder)
            .Field("characterLimit", &InputField::characterLimit);
    }

    // Typed text (UTF-8), cut at the character limit; line breaks are dropped (one line).
    void AppendText(std::string_view typed);
    // Deletes the last character (not the last byte).
    void Backspace();
    // Shows `text` in the label and the placeholder while it is empty; the field does this
    // every frame, so code that sets `text` directly is shown too.
    void ShowText();

    void Start() override;
    void Update() override { ShowText(); }
};

}  // namespace engine
