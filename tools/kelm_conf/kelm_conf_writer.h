#pragma once

#include <string>
#include <vector>

namespace kelm::tools {

// Writes a new KELM.conf into programDirectory as tallyconf's first save writes it, through the
// configuration file's own loader and writer: the template of an empty file, with the settings
// given as KEY=VALUE (each value in the form the file holds, the password encoded) and the
// defaults of the others. An existing KELM.conf is replaced. Empty on success, else what went
// wrong; nothing is written for a setting that is unknown or whose value the settings cannot hold
// as given.
std::string writeKelmConf(const std::string& programDirectory, const std::vector<std::string>& settings);

} // namespace kelm::tools
