/*
 * Decides whether a string may go to an opener, and in what form. CheckOpenTarget looks for a
 * scheme first: web and mail addresses are judged by their text alone and passed on unchanged, and
 * other schemes are refused. Text without a scheme goes to CheckOpenFile, which asks the file
 * system and returns an absolute path.
 */
#include "engine/platform/open_target.h"

#include <algorithm>
#include <cctype>
#include <filesystem>
#include <system_error>

namespace engine {

namespace {

// The scheme before ':' when the text starts with one (letters, then letters, digits, + - .).
std::string SchemeOf(std::string_view s) {
    // The cast matters: isalpha is undefined for a negative char, which a UTF-8 byte can be.
    if (s.empty() || !std::isalpha(static_cast<unsigned char>(s[0]))) return {};
    for (std::size_t i = 1; i < s.size(); ++i) {
        const auto c = static_cast<unsigned char>(s[i]);
        if (c == ':') {
            std::string scheme(s.substr(0, i));
            std::transform(scheme.begin(), scheme.end(), scheme.begin(), [](unsigned char k) { return std::tolower(k); });
            return scheme;
        }
        // "my pic:1.png" stops at the space and is treated as a path, but "pic:1.png" has the
        // scheme "pic" and is refused even if such a file exists.
        if (!std::isalnum(c) && c != '+' && c != '-' && c != '.') return {};
    }
    return {};
}

OpenTarget Refuse(std::string error) { return {false, {}, std::move(error)}; }

}  // namespace

OpenTarget CheckOpenTarget(std::string_view target) {
    if (target.empty()) return Refuse("the address is empty");
    const std::string scheme = SchemeOf(target);
    if (!scheme.empty() && scheme.size() > 1) {  // one letter would be a drive, not a scheme
        const bool badChar = std::any_of(target.begin(), target.end(), [](char c) {
            const auto u = static_cast<unsigned char>(c);
            return u <= 0x20 || u == 0x7f;
        });
        if (badChar) return Refuse("the address contains spaces or control characters");
        const std::string_view rest = target.substr(scheme.size() + 1);
        if (scheme == "http" || scheme == "https") {
            if (!rest.starts_with("//") || rest.size() == 2 || rest[2] == '/')
                return Refuse("a " + scheme + " address needs a host, as in " + scheme + "://example.com/");
            return {true, std::string(target), {}};
        }
        if (scheme == "mailto") {
            if (rest.empty()) return Refuse("a mailto address needs a recipient, as in mailto:someone@example.com");
            return {true, std::string(target), {}};
        }
        return Refuse("only http, https and mailto addresses and existing files can be opened, not " + scheme + ":");
    }
    return CheckOpenFile(target);
}

OpenTarget CheckOpenFile(std::string_view path) {
    if (path.empty()) return Refuse("the file path is empty");
    std::error_code ec;
    const std::filesystem::path file = std::filesystem::absolute(std::filesystem::path(path), ec);
    if (ec) return Refuse("cannot resolve the path: " + ec.message());
    // Links are followed, and a failed check also returns false, so it ends in the same refusal.
    if (!std::filesystem::is_regular_file(file, ec)) return Refuse("no such file (only existing files can be opened)");
    return {true, file.lexically_normal().string(), {}};
}

}  // namespace engine
