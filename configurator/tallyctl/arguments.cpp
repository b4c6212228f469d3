/*
 * Parses a tallyctl command's words against its Command description into Arguments, a help request
 * or a usage error, and builds the command's --help text from the same description. parse walks
 * the words once, filling the private option and operand vectors of Arguments as its friend, and
 * checks the operand count against the command's limits only after the walk. Arguments then
 * answers has and value by a linear search over the options in the order they were given.
 */
#include "configurator/tallyctl/arguments.h"

#include <algorithm>

namespace kelm::tallyctl {

namespace {

// A number from 1 (the Nth of a list), short enough for any integer type.
bool isNumber(std::string_view word)
{
    // At most nine digits, so at most 999999999, which fits a 32-bit int; all zeros are refused.
    // "0" and "000" fail, while "007" passes as 7.
    return !word.empty() && word.size() <= 9 &&
           std::all_of(word.begin(), word.end(), [](char c) { return c >= '0' && c <= '9'; }) &&
           word.find_first_not_of('0') != std::string_view::npos;
}

const Option* optionNamed(const Command& command, std::string_view name)
{
    for (const auto& option : command.options)
        if (option.name == name)
            return &option;
    return nullptr;
}

} // namespace

bool Arguments::has(std::string_view option) const
{
    return std::any_of(options_.begin(), options_.end(), [&](const auto& given) { return given.first == option; });
}

std::optional<std::string> Arguments::value(std::string_view option) const
{
    for (const auto& [name, given] : options_)
        if (name == option)
            return given;
    return std::nullopt;
}

ArgumentParser::Result ArgumentParser::parse(const Command& command, const std::vector<std::string>& words)
{
    Arguments arguments;
    bool optionsEnded = false;
    for (std::size_t i = 0; i < words.size(); ++i) {
        const std::string& word = words[i];
        // A word with a single dash, such as "-5", is an operand, as is every word after "--".
        if (optionsEnded || !word.starts_with("--")) {
            arguments.operands_.push_back(word);
            continue;
        }
        if (word == "--") {
            optionsEnded = true;
            continue;
        }
        // Checked before the option table, and only while options are still being read, so
        // "--help" after "--" is an operand.
        if (word == "--help")
            return HelpWanted{};
        const auto equals = word.find('=');
        // Without '=' the name is the whole word.
        const std::string name = word.substr(0, equals);
        const Option* option = optionNamed(command, name);
        if (option == nullptr)
            return UsageError{"unknown option " + name};
        // Duplicates are refused, so value can return the first match knowing it is the only one.
        if (arguments.has(name))
            return UsageError{name + " given twice"};
        std::optional<std::string> value;
        if (equals != std::string::npos) {
            value = word.substr(equals + 1);
            // Example: "--json=x" gives "--json takes no value"; "--use=0" gives "--use takes a
            // number from 1".
            if (!option->takesNumber || !isNumber(*value))
                return UsageError{option->takesNumber ? name + " takes a number from 1" : name + " takes no value"};
        } else if (option->takesNumber && i + 1 < words.size() && isNumber(words[i + 1])) {
            // The next word is taken only when it is a number, so in "--use host" the word host
            // stays an operand and --use has no value.
            value = words[++i];
        }
        arguments.options_.emplace_back(name, std::move(value));
    }
    const auto count = arguments.operands_.size();
    if (count < command.minOperands)
        return UsageError{command.minOperands == 1 ? "missing " + std::string(command.operands)
                                                   : "too few arguments"};
    if (count > command.maxOperands)
        return UsageError{command.maxOperands == 0 ? "unexpected argument " + arguments.operands_[command.maxOperands]
                                                   : "too many arguments"};
    return arguments;
}

std::string commandHelp(const Command& command)
{
    std::string text = "usage: tallyctl " + std::string(command.name);
    for (const auto& option : command.options)
        text += " [" + std::string(option.name) + (option.takesNumber ? " [N]]" : "]");
    if (!command.operands.empty())
        text += " " + std::string(command.operands);
    text += "\n\n" + std::string(command.help) + "\n";
    text += "\noptions:\n";
    for (const auto& option : command.options) {
        std::string name(option.name);
        if (option.takesNumber)
            name += " [N]";
        // Pads the name with at least two spaces and to at least 12 characters: "--json" (6)
        // becomes 12 and "--use [N]" (9) becomes 12, while an 11-character name becomes 13.
        name.resize(std::max<std::size_t>(name.size() + 2, 12), ' ');
        text += "  " + name + std::string(option.help) + "\n";
    }
    text += "  --help      this text\n";
    return text;
}

} // namespace kelm::tallyctl
