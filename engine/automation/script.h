#pragma once
// The automation script: one command a line, `#` comments, arguments separated by spaces,
// an argument with spaces (or an empty one) in double quotes.
#include <stdexcept>
#include <string>
#include <vector>

namespace engine::automation {

// A script that cannot run; the message is "FILE:LINE: problem".
class ScriptError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

struct Command {
    int line = 0;
    std::string name;               // "wait", "expect", "click", ...
    std::vector<std::string> args;  // as written, quotes removed
};

struct Script {
    std::string file;
    std::vector<Command> commands;
};

// Splits a line into words; throws std::invalid_argument for an unclosed quote.
std::vector<std::string> SplitWords(const std::string& line);
// Reads and checks every line (known command, argument count, selector syntax).
Script ParseScript(const std::string& text, const std::string& fileName);
Script ReadScriptFile(const std::string& path);

}  // namespace engine::automation
