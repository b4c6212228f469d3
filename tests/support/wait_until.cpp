/*
 * Polling helpers for tests. waitUntil calls a predicate until it holds or a steady-clock deadline
 * passes, and fileContainsWithin uses it to reread a file each round.
 */
#include "tests/support/wait_until.h"

#include "tests/support/file_text.h"

#include <thread>

namespace kelm::test {

bool waitUntil(const std::function<bool()>& predicate, std::chrono::milliseconds timeout,
               std::chrono::milliseconds interval)
{
    const auto deadline = std::chrono::steady_clock::now() + timeout;
    while (true) {
        // late is taken before the predicate runs, so the predicate gets one more try after the
        // deadline; with a timeout of 0 it runs exactly once.
        const bool late = std::chrono::steady_clock::now() >= deadline;
        if (predicate())
            return true;
        if (late)
            return false;
        // The sleep never passes the deadline: with a 20 ms interval and 5 ms left, it sleeps 5 ms
        // and then makes the final try.
        std::this_thread::sleep_for(
            std::min<std::chrono::steady_clock::duration>(interval, deadline - std::chrono::steady_clock::now()));
    }
}

::testing::AssertionResult fileContainsWithin(const std::filesystem::path& path, const std::string& text,
                                              std::chrono::milliseconds timeout)
{
    // content lives outside the lambda so the failure message shows the text of the last read.
    std::string content;
    if (waitUntil(
            [&] {
                content = readFile(path);
                return content.find(text) != std::string::npos;
            },
            timeout))
        return ::testing::AssertionSuccess();
    return ::testing::AssertionFailure() << path << " did not contain \"" << text << "\" within " << timeout.count()
                                         << " ms; it holds:\n"
                                         << content;
}

} // namespace kelm::test
