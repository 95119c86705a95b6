// The automation script parser on arbitrary text: ParseScript either reads every line or
// throws ScriptError naming the line; nothing else may escape.
#include <cstddef>
#include <cstdint>
#include <stdexcept>
#include <string>

#include "engine/automation/script.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string text(reinterpret_cast<const char*>(data), size);
    try {
        const engine::automation::Script script = engine::automation::ParseScript(text, "fuzz.script");
        for (const auto& command : script.commands)
            if (command.line < 1 || command.name.empty()) __builtin_trap();
    } catch (const engine::automation::ScriptError&) {
    }
    // Each line split into words on its own: an unclosed quote is the only refusal.
    std::size_t start = 0;
    while (start <= text.size()) {
        const std::size_t end = std::min(text.find('\n', start), text.size());
        try {
            (void)engine::automation::SplitWords(text.substr(start, end - start));
        } catch (const std::invalid_argument&) {
        }
        start = end + 1;
    }
    return 0;
}
