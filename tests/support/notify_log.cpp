/*
 * Parses the notify listener's log. Each complete line reads "<seconds> <kind> <text>", and notify
 * lines carry "pid=<n>" before an escaped message. Lines with no space or a bad timestamp are
 * skipped. A final line without a newline is left for a later read. notifyMessages keeps only the
 * texts of notify lines.
 */
#include "tests/support/notify_log.h"

#include "tests/support/file_text.h"

#include <charconv>
#include <cstdlib>

namespace kelm::test {
namespace {

std::string unescape(std::string_view text)
{
    std::string out;
    for (size_t i = 0; i < text.size(); ++i) {
        if (text[i] != '\\' || i + 1 >= text.size()) {
            out += text[i];
        } else if (text[i + 1] == 'n') {
            out += '\n';
            ++i;
        } else if (text[i + 1] == 'x' && i + 3 < text.size()) {
            unsigned value = 0;
            // If the two characters are not hex digits, value stays 0 and a zero byte is added.
            std::from_chars(text.data() + i + 2, text.data() + i + 4, value, 16);
            out += static_cast<char>(value);
            i += 3;
        } else {
            out += text[i + 1];
            ++i;
        }
    }
    return out;
}

} // namespace

std::vector<NotifyLine> parseNotifyLog(std::string_view content)
{
    std::vector<NotifyLine> lines;
    while (!content.empty()) {
        const auto end = content.find('\n');
        if (end == std::string_view::npos)
            break; // still being written
        std::string_view line = content.substr(0, end);
        content.remove_prefix(end + 1);

        const auto firstSpace = line.find(' ');
        if (firstSpace == std::string_view::npos)
            continue;
        NotifyLine parsed;
        const std::string stamp(line.substr(0, firstSpace));
        char* stampEnd = nullptr;
        parsed.seconds = std::strtod(stamp.c_str(), &stampEnd);
        // strtod must consume the whole stamp, so "1.5x" or an empty stamp drops the line.
        if (stampEnd == stamp.c_str() || *stampEnd != '\0')
            continue;
        line.remove_prefix(firstSpace + 1);
        const auto kindEnd = line.find(' ');
        parsed.kind = std::string(line.substr(0, kindEnd));
        // A line holding only a stamp and a kind gets empty text.
        line = kindEnd == std::string_view::npos ? std::string_view() : line.substr(kindEnd + 1);
        if (parsed.kind == "notify" && line.starts_with("pid=")) {
            const auto pidEnd = line.find(' ');
            // The pid runs from after "pid=" to the next space or to the line's end. For example,
            // "pid=42 READY=1\nSTATUS=x" gives 42 and the two-line text "READY=1", "STATUS=x".
            std::from_chars(line.data() + 4, line.data() + std::min(pidEnd, line.size()), parsed.senderPid);
            line = pidEnd == std::string_view::npos ? std::string_view() : line.substr(pidEnd + 1);
            parsed.text = unescape(line);
        } else {
            parsed.text = std::string(line);
        }
        lines.push_back(std::move(parsed));
    }
    return lines;
}

std::vector<NotifyLine> readNotifyLog(const std::filesystem::path& path)
{
    return parseNotifyLog(readFile(path));
}

std::vector<std::string> notifyMessages(const std::vector<NotifyLine>& lines)
{
    std::vector<std::string> messages;
    for (const auto& l : lines)
        if (l.kind == "notify")
            messages.push_back(l.text);
    return messages;
}

} // namespace kelm::test
