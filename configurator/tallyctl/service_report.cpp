/*
 * Builds and formats the service's state for the show and status commands. serviceReport asks the
 * ServiceControl for its state and, only when that state is known, for the status text, which it
 * passes through platform::printableText with a limit of 300. text() and json() then format the
 * same report for people and for scripts.
 */
#include "configurator/tallyctl/service_report.h"

#include "platform/utf8.h"

namespace kelm::tallyctl {

namespace {

// A status text is the service's own line, at most a few hundred characters.
constexpr std::size_t kStatusCharacters = 300;

std::string stateText(const ServiceControl::State& state)
{
    std::string text(ServiceControl::word(state.word));
    if (state.word == ServiceControl::State::Word::Unknown)
        text += " (" + state.reason + ")";
    return text;
}

} // namespace

std::string ServiceReport::text() const
{
    std::string out = "state: " + stateText(state) + "\n";
    // An empty status text is treated like none, both here and in json().
    if (statusText && !statusText->empty())
        out += "status text: " + *statusText + "\n";
    return out;
}

nlohmann::ordered_json ServiceReport::json() const
{
    nlohmann::ordered_json out;
    out["state"] = std::string(ServiceControl::word(state.word));
    // All three keys are always present. reason is null when the state is known, and status_text
    // is null when the text is missing or empty, so scripts see a fixed shape.
    out["reason"] = state.word == ServiceControl::State::Word::Unknown ? nlohmann::ordered_json(state.reason)
                                                                        : nlohmann::ordered_json(nullptr);
    out["status_text"] =
        statusText && !statusText->empty() ? nlohmann::ordered_json(*statusText) : nlohmann::ordered_json(nullptr);
    return out;
}

ServiceReport serviceReport(const ServiceControl& control)
{
    ServiceReport report{control.state(), std::nullopt};
    // When the state is unknown, the status text is not asked for and stays nullopt.
    if (report.state.word != ServiceControl::State::Word::Unknown)
        if (const auto text = control.statusText())
            report.statusText = platform::printableText(*text, kStatusCharacters);
    return report;
}

} // namespace kelm::tallyctl
