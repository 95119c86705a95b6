/*
 * Turns script text into commands and rejects a bad one before anything runs. Text goes line by
 * line through the word splitter, the first word becomes the command name, and the rest are
 * checked against a table of argument counts and then against rules for that command. The checks
 * report trouble as std::invalid_argument, which the parser turns into a ScriptError carrying file
 * and line. Code that runs the commands can therefore index arguments and convert numbers without
 * checking them again.
 */
#include "engine/automation/script.h"

#include <fstream>
#include <map>
#include <sstream>

#include "engine/automation/selector.h"

namespace engine::automation {

// Walks the line once with a single index. A quote opens a quoted word only where a word starts,
// so a"b stays one word with its quote, while "a"b gives the two words a and b. An empty pair of
// quotes still pushes a word, which is how an empty argument is written. A blank line gives no
// words.
std::vector<std::string> SplitWords(const std::string& line) {
    std::vector<std::string> words;
    std::size_t i = 0;
    while (i < line.size()) {
        while (i < line.size() && (line[i] == ' ' || line[i] == '\t' || line[i] == '\r')) ++i;
        if (i >= line.size()) break;
        std::string word;
        if (line[i] == '"') {
            ++i;
            bool closed = false;
            while (i < line.size()) {
                if (line[i] == '\\' && i + 1 < line.size() && (line[i + 1] == '"' || line[i + 1] == '\\')) {
                    word += line[i + 1];
                    i += 2;
                } else if (line[i] == '"') {
                    closed = true;
                    ++i;
                    break;
                } else {
                    word += line[i++];
                }
            }
            if (!closed) throw std::invalid_argument("a quoted argument is not closed with \"");
        } else {
            while (i < line.size() && line[i] != ' ' && line[i] != '\t' && line[i] != '\r') word += line[i++];
        }
        words.push_back(std::move(word));
    }
    return words;
}

namespace {

// Bounds on the number of arguments, both inclusive and not counting the command name, with the
// usage line shown when they are not met.
struct Shape {
    std::size_t minArgs, maxArgs;
    const char* usage;
};

const std::map<std::string, Shape>& Shapes() {
    static const std::map<std::string, Shape> shapes = {
        {"wait", {1, 1, "wait SECONDS"}},
        {"frames", {1, 1, "frames N"}},
        {"until-idle", {0, 1, "until-idle [SECONDS]"}},
        {"lockstep", {1, 1, "lockstep on|off"}},
        {"click", {1, 1, "click SEL"}},
        {"press", {1, 1, "press SEL"}},
        {"release", {0, 0, "release"}},
        {"drag", {2, 3, "drag SEL SEL [SECONDS]"}},
        {"type", {2, 2, "type SEL TEXT"}},
        {"key", {1, 1, "key NAME"}},
        {"screenshot", {1, 1, "screenshot FILE"}},
        {"expect", {2, 4, "expect active|text|interactable|pref|log|children|inside ..."}},
        {"call", {1, 3, "call [SEL] Type.Method [ARG]"}},
        {"print", {1, 1, "print SEL"}},
        {"quit", {0, 0, "quit"}},
    };
    return shapes;
}

// The whole text must be consumed: for "1.5" with wholeOnly, stoll stops at the dot with used = 1
// against a size of 3, so the answer is false. A value out of range throws inside the try and also
// counts as no number, so callers may convert an accepted text again without a catch.
bool IsNumber(const std::string& s, bool wholeOnly) {
    if (s.empty()) return false;
    std::size_t used = 0;
    try {
        if (wholeOnly) {
            (void)std::stoll(s, &used);
        } else {
            (void)std::stod(s, &used);
        }
    } catch (...) {
        return false;
    }
    return used == s.size();
}

void CheckSelector(const std::string& text) { (void)ParseSelector(text); }

void CheckBool(const std::string& text) {
    if (text != "true" && text != "false") throw std::invalid_argument("expected true or false, found \"" + text + "\"");
}

// The order matters: the name is looked up first, then the count is checked, and only then are
// arguments read by index. The table's minimum is what makes a[0] valid in the branches below, so
// lowering a minimum there means guarding the index here.
void CheckCommand(const Command& c) {
    auto shape = Shapes().find(c.name);
    if (shape == Shapes().end()) throw std::invalid_argument("unknown command \"" + c.name + "\"");
    const Shape& s = shape->second;
    if (c.args.size() < s.minArgs || c.args.size() > s.maxArgs)
        throw std::invalid_argument("wrong number of arguments; write: " + std::string(s.usage));
    const auto& a = c.args;
    if (c.name == "wait" || (c.name == "until-idle" && !a.empty()) || (c.name == "drag" && a.size() == 3)) {
        // In all three forms the seconds are the last argument. The || skips std::stod when the
        // text is no number, so the conversion cannot throw.
        const std::string& n = a.back();
        if (!IsNumber(n, false) || std::stod(n) < 0) throw std::invalid_argument("expected a number of seconds, found \"" + n + "\"");
    }
    if (c.name == "lockstep" && a[0] != "on" && a[0] != "off") throw std::invalid_argument("write: lockstep on|off, found \"" + a[0] + "\"");
    if (c.name == "frames" && (!IsNumber(a[0], true) || std::stoll(a[0]) < 0))
        throw std::invalid_argument("expected a whole number of frames, found \"" + a[0] + "\"");
    if (c.name == "click" || c.name == "press" || c.name == "type" || c.name == "print") CheckSelector(a[0]);
    if (c.name == "drag") {
        CheckSelector(a[0]);
        CheckSelector(a[1]);
    }
    if (c.name == "call") {
        const bool hasSelector = LooksLikeSelector(a[0]);
        if (hasSelector) CheckSelector(a[0]);
        // The index of Type.Method: 1 behind a selector, otherwise 0. The table allows three
        // arguments for both forms, so the limit is tightened below: without a selector m + 2 is
        // 2, and a third argument is refused.
        const std::size_t m = hasSelector ? 1 : 0;
        if (a.size() <= m) throw std::invalid_argument("call needs Type.Method");
        const auto dot = a[m].find('.');
        if (dot == std::string::npos || dot == 0 || dot + 1 == a[m].size())
            throw std::invalid_argument("write the method as Type.Method, found \"" + a[m] + "\"");
        if (a.size() > m + 2) throw std::invalid_argument("wrong number of arguments; write: call [SEL] Type.Method [ARG]");
    }
    if (c.name == "expect") {
        const std::string& what = a[0];
        // The table only bounds `expect` to two to four arguments, so the kinds that need an exact
        // count test it here. `inside` takes the whole range: a selector, then optionally a panel
        // and its frame width.
        if (what == "active" || what == "interactable") {
            if (a.size() != 3) throw std::invalid_argument("write: expect " + what + " SEL true|false");
            CheckSelector(a[1]);
            CheckBool(a[2]);
        } else if (what == "text") {
            if (a.size() != 3) throw std::invalid_argument("write: expect text SEL \"TEXT\"");
            CheckSelector(a[1]);
        } else if (what == "pref") {
            if (a.size() != 3) throw std::invalid_argument("write: expect pref KEY VALUE");
        } else if (what == "log") {
            if (a.size() != 2) throw std::invalid_argument("write: expect log \"SUBSTRING\"");
        } else if (what == "children") {
            if (a.size() != 3) throw std::invalid_argument("write: expect children SEL N");
            CheckSelector(a[1]);
            if (!IsNumber(a[2], true)) throw std::invalid_argument("expected a whole number of children, found \"" + a[2] + "\"");
        } else if (what == "inside") {
            CheckSelector(a[1]);
            if (a.size() >= 3) CheckSelector(a[2]);
            if (a.size() == 4 && (!IsNumber(a[3], false) || std::stod(a[3]) < 0))
                throw std::invalid_argument("expected the panel's frame width in world units, found \"" + a[3] + "\"");
        } else {
            throw std::invalid_argument("unknown expectation \"" + what + "\"; use active, text, interactable, pref, log, children or inside");
        }
    }
}

}  // namespace

// Stops at the first bad line, so a script is returned only when all its lines passed. Blank and
// comment lines are skipped but still counted, which keeps the reported number equal to the one in
// an editor. A # starts a comment only as the first non-blank character; later in a line it is
// part of an argument.
Script ParseScript(const std::string& text, const std::string& fileName) {
    Script script;
    script.file = fileName;
    std::istringstream in(text);
    std::string line;
    int number = 0;
    while (std::getline(in, line)) {
        ++number;
        std::size_t start = line.find_first_not_of(" \t\r");
        if (start == std::string::npos || line[start] == '#') continue;
        Command c;
        c.line = number;
        try {
            auto words = SplitWords(line);
            // words[0] exists because the line is known to hold a character other than a space,
            // tab or carriage return.
            c.name = words[0];
            c.args.assign(words.begin() + 1, words.end());
            CheckCommand(c);
        } catch (const std::invalid_argument& e) {
            throw ScriptError(fileName + ":" + std::to_string(number) + ": " + e.what());
        }
        script.commands.push_back(std::move(c));
    }
    return script;
}

// Binary mode leaves Windows line ends in the text; the carriage return is then treated as a blank
// by the parser. An empty file gives a script without commands, not an error.
Script ReadScriptFile(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    if (!in) throw ScriptError(path + ": cannot open the script file; check the path given to --script");
    std::stringstream buffer;
    buffer << in.rdbuf();
    return ParseScript(buffer.str(), path);
}

}  // namespace engine::automation
