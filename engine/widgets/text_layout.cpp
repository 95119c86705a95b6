/*
 * Turns coloured runs into lines in two steps. Tokenise cuts the text into words, stretches of
 * blanks and line breaks, and LayoutText feeds those tokens in order to a LineBuilder. The builder
 * keeps one open line, the finished lines before it and the blanks still waiting for a word.
 * Finish must come last, since it closes the open line and moves the lines out.
 */
#include "engine/widgets/text_layout.h"

namespace engine {

namespace {

enum class TokenKind { Word, Space, Break };

struct Token {
    TokenKind kind;
    std::vector<TextRun> pieces;
};

bool IsSpace(char c) { return c == ' ' || c == '\t'; }

TokenKind KindOf(char c) { return c == '\n' ? TokenKind::Break : IsSpace(c) ? TokenKind::Space : TokenKind::Word; }

std::vector<Token> Tokenise(const std::vector<TextRun>& runs) {
    std::vector<Token> tokens;
    for (const TextRun& run : runs) {
        std::size_t i = 0;
        while (i < run.text.size()) {
            const TokenKind kind = KindOf(run.text[i]);
            std::size_t j = i + 1;
            // Newlines are taken one by one, so "a\n\nb" gives two Break tokens and a blank line
            // between a and b.
            if (kind != TokenKind::Break)
                while (j < run.text.size() && KindOf(run.text[j]) == kind) ++j;
            const std::string_view part(run.text.data() + i, j - i);
            // A word continues across a change of colour.
            if (kind == TokenKind::Word && !tokens.empty() && tokens.back().kind == TokenKind::Word && i == 0)
                tokens.back().pieces.push_back({std::string(part), run.color});
            else
                tokens.push_back({kind, {{std::string(part), run.color}}});
            i = j;
        }
    }
    return tokens;
}

void AppendRun(std::vector<TextRun>& runs, const TextRun& r) {
    if (r.text.empty()) return;
    if (!runs.empty() && runs.back().color == r.color)
        runs.back().text += r.text;
    else
        runs.push_back(r);
}

class LineBuilder {
public:
    LineBuilder(float maxWidth, const MeasureText& measure) : max_(maxWidth), measure_(measure) {}

    void Word(const std::vector<TextRun>& pieces) {
        const float w = Width(pieces);
        if (!current_.runs.empty()) {
            const float spaceWidth = Width(pendingSpace_);
            // The waiting blanks count towards the width: with a limit of 100, a line at 60 and a
            // blank of 10, a word of 30 just fits and one of 31 wraps.
            if (max_ <= 0 || current_.width + spaceWidth + w <= max_) {
                Add(pendingSpace_, spaceWidth);
                pendingSpace_.clear();
                Add(pieces, w);
                return;
            }
            EndLine();
        }
        pendingSpace_.clear();
        if (max_ <= 0 || w <= max_) {
            Add(pieces, w);
            return;
        }
        // Wider than a whole line: break it between characters, at least one a line.
        for (const TextRun& piece : pieces)
            for (std::size_t i = 0; i < piece.text.size();) {
                const std::size_t n = Utf8CharLength(piece.text, i);
                const TextRun ch{piece.text.substr(i, n), piece.color};
                const float cw = measure_(ch.text);
                // Only a line that already holds something is ended here, so a character wider
                // than the limit is still placed. With a limit of 25 and characters of 10, "abcde"
                // becomes "ab", "cd" and an open "e" that the next word may join.
                if (!current_.runs.empty() && current_.width + cw > max_) EndLine();
                AppendRun(current_.runs, ch);
                current_.width += cw;
                i += n;
            }
    }
    void Space(const std::vector<TextRun>& pieces) {
        // Spaces at the start of the text or after a line break are kept (indentation);
        // elsewhere they wait for the next word and vanish at a wrap.
        if (current_.runs.empty() && lines_.size() == hardBreaks_) {
            Add(pieces, Width(pieces));
            return;
        }
        for (auto& p : pieces) pendingSpace_.push_back(p);
    }
    void Break() {
        pendingSpace_.clear();
        EndLine();
        hardBreaks_ = lines_.size();
    }
    std::vector<TextLine> Finish() {
        // A blank last line is kept: "a\n" gives "a" and an empty line, and empty text gives one
        // empty line. Blanks still waiting are dropped.
        if (!current_.runs.empty() || lines_.empty() || lines_.size() == hardBreaks_) EndLine();
        return std::move(lines_);
    }

private:
    float Width(const std::vector<TextRun>& pieces) const {
        float w = 0;
        for (auto& p : pieces) w += measure_(p.text);
        return w;
    }
    void Add(const std::vector<TextRun>& pieces, float width) {
        for (auto& p : pieces) AppendRun(current_.runs, p);
        current_.width += width;
    }
    void EndLine() {
        lines_.push_back(std::move(current_));
        current_ = {};
    }

    float max_;
    const MeasureText& measure_;
    std::vector<TextLine> lines_;
    TextLine current_;
    std::vector<TextRun> pendingSpace_;
    // Holds lines_.size() as of the last Break, wrapped lines included, so the two differ once a
    // wrap has added a line.
    std::size_t hardBreaks_ = 0;  // lines ended by a line break (or none yet)
};

}  // namespace

// The lead byte's top bits give the length, but a sequence cut short or broken by another byte
// counts as 1: 0xE2 means 3, yet with one byte left after it the answer is 1. Needs i below
// s.size().
std::size_t Utf8CharLength(std::string_view s, std::size_t i) {
    const auto c = static_cast<unsigned char>(s[i]);
    std::size_t n = c < 0x80 ? 1 : (c >> 5) == 0x6 ? 2 : (c >> 4) == 0xe ? 3 : (c >> 3) == 0x1e ? 4 : 1;
    if (i + n > s.size()) return 1;
    for (std::size_t k = 1; k < n; ++k)
        if ((static_cast<unsigned char>(s[i + k]) & 0xc0) != 0x80) return 1;
    return n;
}

std::vector<TextLine> LayoutText(const std::vector<TextRun>& runs, float maxWidth, const MeasureText& measure) {
    LineBuilder b(maxWidth, measure);
    for (const Token& t : Tokenise(runs)) {
        switch (t.kind) {
            case TokenKind::Word: b.Word(t.pieces); break;
            case TokenKind::Space: b.Space(t.pieces); break;
            case TokenKind::Break: b.Break(); break;
        }
    }
    return b.Finish();
}

}  // namespace engine
