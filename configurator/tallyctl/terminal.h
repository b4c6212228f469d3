#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace kelm::tallyctl {

// Whether standard input is a terminal, where a person answers.
bool inputIsTerminal();

// One line of standard input, without its line end (LF, or CR LF); nothing at the end of the
// input. On a terminal the prompt goes to standard error first and, for a secret, the line is not
// echoed: the terminal gets its settings back also when a signal (Ctrl-C, a hang-up, a stop)
// interrupts the reading. At most kMaxLine bytes are kept; the rest of a longer line is read and
// dropped.
inline constexpr std::size_t kMaxLine = 1024;
std::optional<std::string> readLine(std::string_view prompt, bool secret);

} // namespace kelm::tallyctl
