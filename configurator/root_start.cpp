/*
 * Builds the environment and the start checks for a root tallyconf or tallyctl. rootEnvironment
 * filters the caller's NAME=value entries through kept, then appends root's PATH, HOME and an
 * optional XDG_RUNTIME_DIR. rootHomeDirectory supplies that HOME from the account database, and
 * replaceEnvironment installs the finished list in the process.
 */
#include "configurator/root_start.h"

#include <cstdlib>
#include <pwd.h>

namespace kelm {

namespace {

constexpr std::string_view kRootPath = "PATH=/usr/sbin:/usr/bin:/sbin:/bin";

// Locale names are letters, digits and a few marks; anything else (a path, say) is not one.
bool plainLocaleName(std::string_view value)
{
    // An empty value passes, because the loop finds nothing to refuse; "fr_FR.UTF-8@euro" passes,
    // while "../x" fails on its '/'.
    for (const char c : value)
        if (!((c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '_' || c == '.' ||
              c == '-' || c == '@' || c == ':'))
            return false;
    return true;
}

// Kept from the caller: where to show the window, and in which language.
bool kept(std::string_view name, std::string_view value)
{
    // These two are kept whatever their value; locale variables are kept only when plainLocaleName
    // accepts their value.
    if (name == "DISPLAY" || name == "XAUTHORITY")
        return true;
    if (name == "LANG" || name == "LANGUAGE" || name.starts_with("LC_"))
        return plainLocaleName(value);
    return false;
}

} // namespace

std::optional<std::string> rootArgumentRefusal(int argc)
{
    if (argc <= 1)
        return std::nullopt;
    return "tallyconf: run as root, tallyconf takes no command-line arguments";
}

std::vector<std::string> rootEnvironment(const char* const* callerEnvironment, std::string_view home,
                                         std::string_view runtimeDirectory)
{
    std::vector<std::string> entries;
    // A null callerEnvironment counts as an empty one, and rootCommandEnvironment relies on that;
    // an entry without '=' is dropped.
    for (auto entry = callerEnvironment; entry != nullptr && *entry != nullptr; ++entry) {
        const std::string_view text(*entry);
        const auto equals = text.find('=');
        if (equals != std::string_view::npos && kept(text.substr(0, equals), text.substr(equals + 1)))
            entries.emplace_back(text);
    }
    // kept never keeps PATH or HOME, so each of them appears exactly once, after the caller's
    // entries.
    entries.emplace_back(kRootPath);
    entries.push_back("HOME=" + std::string(home));
    if (!runtimeDirectory.empty())
        entries.push_back("XDG_RUNTIME_DIR=" + std::string(runtimeDirectory));
    return entries;
}

std::vector<std::string> rootCommandEnvironment(std::string_view home)
{
    return rootEnvironment(nullptr, home, "");
}

std::string rootHomeDirectory()
{
    const passwd* root = ::getpwuid(0);
    // Uses /root when there is no entry, no directory, or a directory that does not begin with
    // '/'.
    return root != nullptr && root->pw_dir != nullptr && root->pw_dir[0] == '/' ? root->pw_dir : "/root";
}

void replaceEnvironment(const std::vector<std::string>& entries)
{
    ::clearenv();
    // The environment is cleared first, so only the listed variables remain; setenv overwrites, so
    // a name given twice keeps its last value.
    for (const auto& entry : entries) {
        const auto equals = entry.find('=');
        if (equals == std::string::npos)
            continue;
        ::setenv(entry.substr(0, equals).c_str(), entry.substr(equals + 1).c_str(), 1);
    }
}

} // namespace kelm
