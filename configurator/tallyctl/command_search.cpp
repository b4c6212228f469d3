// tallyctl search: the LAN search of the dialog's Autodetect; --use saves a PBX found as the host
// name.
#include "configurator/lan_search.h"
#include "configurator/latin1_text.h"
#include "configurator/setting_input.h"
#include "configurator/tallyctl/commands.h"
#include "configurator/tallyctl/settings_file.h"

#include <iostream>
#include <nlohmann/json.hpp>

namespace kelm::tallyctl {

namespace {

int useFound(const Command& command, const Context& context, const std::vector<FoundPbx>& listed, std::size_t nth)
{
    // nth is 1-based and counts in the printed order; for example, with 2 found and --use 3 the
    // message is "only 2 PBXs answered: no host name was saved."
    if (nth < 1 || nth > listed.size()) {
        tell(command, listed.empty() ? "no PBX answered: no host name was saved."
                                     : "only " + std::to_string(listed.size()) + " PBX" +
                                           (listed.size() == 1 ? "" : "s") + " answered: no host name was saved.");
        return kFailed;
    }
    const std::string name = utf8FromLatin1(listed[nth - 1].name);
    // The found name is made UTF-8 and then passes through the same takeHostName rules as a typed
    // host name, which yield the bytes that are stored.
    const auto taken = takeHostName(name);
    if (taken.refusal) {
        tell(command, *taken.refusal);
        return kFailed;
    }
    SettingsFile file(context);
    if (!file.loaded(command))
        return kFailed;
    file.record.settings.zeb.hostName = taken.bytes;
    if (taken.cut)
        tell(command, hostNameCutNotice(taken.bytes));
    const int saved = file.save(command);
    // The success line is printed only when the save returned kDone.
    if (saved == kDone)
        tell(command, "saved " + utf8FromLatin1(taken.bytes) + " as the host name.");
    return saved;
}

} // namespace

int runSearch(const Command& command, const Context& context, const Arguments& arguments)
{
    std::size_t nth = 0;
    if (arguments.has("--use"))
        nth = std::stoul(arguments.value("--use").value_or("1"));

    CKelmDebugLog log(context.programDirectory);
    const auto result = PbxSearch(context.search).run();
    traceSearch(result, log);
    // --use picks its entry from this ordered list, the same order that is printed.
    const auto listed = inListOrder(result.found);

    if (arguments.has("--json")) {
        nlohmann::ordered_json found = nlohmann::ordered_json::array();
        for (const auto& pbx : listed)
            found.push_back({{"name", utf8FromLatin1(pbx.name)}, {"address", pbx.address}});
        // Prints {"found": [{"name": ..., "address": ...}, ...]}; with no PBX found, the list is
        // empty and nothing goes to standard error.
        std::cout << nlohmann::ordered_json{{"found", found}}.dump(2) << "\n";
    } else {
        for (const auto& pbx : listed)
            std::cout << utf8FromLatin1(pbx.name) << " " << pbx.address << "\n";
        // With --use given, useFound reports the empty result instead.
        if (listed.empty() && nth == 0)
            tell(command, "no PBX answered.");
    }
    return nth == 0 ? kDone : useFound(command, context, listed, nth);
}

} // namespace kelm::tallyctl
