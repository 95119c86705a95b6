#pragma once
// A text label (DejaVu Sans). Understands the rich-text markup <color=NAME>...</color>:
// the enclosed text is drawn in that colour and the tags are not shown. The text is laid
// out in the box: wrapped at its width, aligned left, centred or right, and centred
// vertically.
#include <string>

#include "engine/core/component.h"
#include "engine/core/type_info.h"

namespace engine {

class Label : public Component {
public:
    static constexpr const char* kTypeName = "Label";
    enum class Align { Left, Center, Right };
    std::string text;
    float fontSize = 40;        // world units
    Color color{0, 0, 0, 1};
    Vec2 size{400, 80};         // the box the text is laid out in, centred on the object
    std::string align = "center";  // "left", "center" or "right"
    bool bold = false;
    bool richText = true;       // false: tags are shown as typed (an input field's text)
    // One line, never wrapped: when it is wider than the box, its end stays in view and its start
    // is cut off at the box's left edge (an input field's text, scrolled sideways as it grows).
    bool singleLine = false;
    // A text cursor drawn just after the text's end (set by an input field while focused).
    bool caret = false;
    int order = 0;
    static void Describe(Schema<Label>& s);
    // For scene bindings: a button that changes what a label says.
    void SetText(const std::string& value) { text = value; }
    // `align` as a value; anything but "left" and "right" centres.
    Align Alignment() const { return align == "left" ? Align::Left : align == "right" ? Align::Right : Align::Center; }
};

}  // namespace engine
