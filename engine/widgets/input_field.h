#pragma once
// A one-line text entry: focused by a click, shows typed text in its label, backspace
// deletes the last character. The input module delivers the typing; Return or Escape, or
// a press anywhere else, ends the editing. While focused, the label draws a caret after the
// text and `focusIndicator` (a highlight of the field) is shown; the label keeps the text on one
// line, its end in view as it grows past the box.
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
    // 0: none; counted in bytes of UTF-8 (what a server's field limit counts), and never
    // splitting a character: one that would not fit whole is not taken.
    std::size_t byteLimit = 0;
    Handle<SceneObject> focusIndicator;  // shown while focused
    bool focused = false;
    static void Describe(Schema<InputField>& s);

    // Typed text (UTF-8), cut at the character and byte limits; line breaks are dropped (one line).
    void AppendText(std::string_view typed);
    // Deletes the last character (not the last byte).
    void Backspace();
    // Shows `text` in the label and the placeholder while it is empty, and the caret and the
    // focus indicator while focused; the field does this every frame, so code that sets `text`
    // directly is shown too.
    void ShowText();

    void Start() override;
    void Update() override { ShowText(); }
};

}  // namespace engine
