#pragma once

#include "shared/configuration/settings.h"

#include <array>
#include <string>
#include <string_view>

namespace kelm {

// One key of KELM.conf, bound to its field of the settings. Values go in and out in the form the
// file holds them (the password encoded, numbers as decimal text), so that reading, writing and a
// front end that sets keys by name share one path. read cuts or converts what the field cannot
// hold as given; write gives the text the file then holds.
struct ConfigurationSetting {
    enum class Kind {
        Text,     // Latin-1 bytes, cut to the field; written so that it loads back the same
        Number,   // 32-bit, decimal
        Level,    // 8-bit threshold
        Password, // written encoded
    };
    std::string_view key;
    Kind kind;
    void (*read)(Settings& settings, std::string_view fileValue);
    std::string (*write)(const Settings& settings);
};

// The twenty keys, in the order in which they are read and written.
const std::array<ConfigurationSetting, 20>& configurationSettings();

// The key of that name, exactly as the file spells it; nullptr for none.
const ConfigurationSetting* configurationSetting(std::string_view key);

// The key's value in the file's form, as the defaults hold it.
std::string defaultFileValue(const ConfigurationSetting& setting);

} // namespace kelm
