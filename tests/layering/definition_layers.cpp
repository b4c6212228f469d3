/*
 * Lists member functions defined out of their class in a layered folder that does not declare that
 * class. Each layered source is read with comments and literals blanked, so the regexes below see
 * only code. A first pass maps each class name declared with a body to the folders that declare
 * it. A second pass takes every qualified name followed by an opening parenthesis and asks
 * definesAfterParameters whether a definition follows. Line breaks survive the blanking, so a
 * match's line comes from counting them.
 */
#include "tests/layering/definition_layers.h"

#include "tests/layering/include_layers.h"

#include <algorithm>
#include <cctype>
#include <fstream>
#include <map>
#include <regex>
#include <set>
#include <sstream>

namespace kelm::test {

namespace {

namespace fs = std::filesystem;

// The text with comments, string and character literals blanked out; line breaks stay, so that
// positions keep their line numbers.
std::string codeOnly(const std::string& text)
{
    std::string code = text;
    const auto blank = [&](std::size_t from, std::size_t to) {
        for (std::size_t k = from; k < to && k < code.size(); ++k)
            if (code[k] != '\n')
                code[k] = ' ';
    };
    std::size_t i = 0;
    while (i < code.size()) {
        const char c = code[i];
        const char next = i + 1 < code.size() ? code[i + 1] : '\0';
        std::size_t end = i + 1;
        // The comment runs to its line break, which stays; without one, npos is clamped below and
        // the rest of the text is blanked.
        if (c == '/' && next == '/') {
            end = code.find('\n', i);
        } else if (c == '/' && next == '*') {
            end = code.find("*/", i + 2);
            end = end == std::string::npos ? end : end + 2;
        } else if (c == 'R' && next == '"' && (i == 0 || !std::isalnum(static_cast<unsigned char>(code[i - 1])))) {
            const std::size_t open = code.find('(', i + 2);
            const std::string close = ")" + code.substr(i + 2, open - (i + 2)) + "\"";
            end = open == std::string::npos ? open : code.find(close, open);
            end = end == std::string::npos ? end : end + close.size();
        } else if (c == '"' || c == '\'') {
            end = i + 1;
            // A backslash skips the character after it, so an escaped quote does not end the
            // literal; a line break ends an unterminated one.
            while (end < code.size() && code[end] != c && code[end] != '\n')
                end += code[end] == '\\' ? 2 : 1;
            ++end;
        } else {
            ++i;
            continue;
        }
        // Every branch may leave end at npos or past the text; clamping blanks to the end and ends
        // the loop.
        end = std::min(end, code.size());
        blank(i, end);
        i = end;
    }
    return code;
}

struct Source {
    fs::path relative;
    std::string folder;
    std::string code;
};

std::vector<Source> readSources(const fs::path& root)
{
    std::vector<Source> sources;
    for (const fs::path& relative : layeredSources(root)) {
        std::ifstream in(root / relative, std::ios::binary);
        std::ostringstream text;
        text << in.rdbuf();
        // The folder is the first component of the relative path, such as "shared" for
        // shared/soap/x.h.
        sources.push_back({relative, relative.begin()->string(), codeOnly(text.str())});
    }
    return sources;
}

// After the parameter list that opens at `open`: whether a body or what only a definition has
// follows, for a member named `member` of class `owner`.
bool definesAfterParameters(const std::string& code, std::size_t open, const std::string& owner,
                            const std::string& member)
{
    int depth = 0;
    std::size_t i = open;
    // Counting nesting finds the parenthesis that closes the list, past any inner ones such as a
    // function-pointer parameter.
    for (; i < code.size(); ++i) {
        if (code[i] == '(')
            ++depth;
        else if (code[i] == ')' && --depth == 0)
            break;
    }
    if (i >= code.size())
        return false;
    static const std::regex tail(
        R"(^\s*(?:(?:const|noexcept|override|final|volatile|&&|&)\s*)*(->[^;{]*)?\s*(\{|:|=\s*(?:default|delete)\b))");
    std::smatch match;
    // Only the next 400 characters are searched, which bounds the regex's work on a large file.
    const std::string rest = code.substr(i + 1, 400);
    if (!std::regex_search(rest, match, tail))
        return false;
    // A colon ends a conditional expression as well; only a constructor takes an initialiser list.
    return match[2] != ":" || member == owner;
}

} // namespace

std::vector<ForeignDefinition> foreignDefinitions(const fs::path& root)
{
    const fs::path base = root.lexically_normal();
    const auto sources = readSources(base);

    // The folders that declare each class with a body (a nested one by its own name).
    static const std::regex declaration(
        R"((?:^|[^\w])(class|struct)\s+(?:\w+::)*(\w+)\s*(?:final\s*)?(?::(?!:)[^;{]*)?\{)");
    std::map<std::string, std::set<std::string>> declaredIn;
    for (const auto& source : sources) {
        for (std::sregex_iterator it(source.code.begin(), source.code.end(), declaration), end; it != end; ++it) {
            const std::size_t at = static_cast<std::size_t>(it->position(1));
            const std::size_t from = at >= 5 ? at - 5 : 0;
            // Skips `enum class Name {`, which the declaration pattern would otherwise count as a
            // class.
            if (source.code.compare(from, at - from, "enum ") == 0)
                continue; // an enumeration, not a class
            declaredIn[(*it)[2].str()].insert(source.folder);
        }
    }

    // In ns::Foo::bar( the search fails at ns and matches at Foo, so the owner is always the last
    // qualifier.
    static const std::regex qualified(R"(\b(\w+)\s*::\s*(~?\s*\w+)\s*\()");
    std::vector<ForeignDefinition> found;
    for (const auto& source : sources) {
        for (std::sregex_iterator it(source.code.begin(), source.code.end(), qualified), end; it != end; ++it) {
            const std::string owner = (*it)[1].str();
            const auto declared = declaredIn.find(owner);
            // A class declared in several folders may be defined in any of them.
            if (declared == declaredIn.end() || declared->second.contains(source.folder))
                continue;
            std::string member = (*it)[2].str();
            std::erase_if(member, [](char c) { return std::isspace(static_cast<unsigned char>(c)) != 0; });
            // The match ends with the parameter list's opening parenthesis.
            const std::size_t open = static_cast<std::size_t>(it->position(0) + it->length(0) - 1);
            if (!definesAfterParameters(source.code, open, owner, member))
                continue;
            const auto position = source.code.begin() + it->position(0);
            const int line = 1 + static_cast<int>(std::count(source.code.begin(), position, '\n'));
            // The reported folder is the alphabetically first of those that declare the class.
            found.push_back({source.relative.string(), line, owner + "::" + member, *declared->second.begin()});
        }
    }
    return found;
}

} // namespace kelm::test
