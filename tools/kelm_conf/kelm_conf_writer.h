#pragma once

#include <string>
#include <vector>

namespace kelm::tools {

// Writes a new KELM.conf into programDirectory as tallyconf's first save writes it: the record
// loaded as the dialog loads an empty file, the settings given as KEY=VALUE (each value in the
// form the file holds, the password encoded) set into it, then the record's own writer. Settings
// not given keep their defaults; an existing KELM.conf is replaced. Empty on success, else what
// went wrong; nothing is written for a setting that is unknown or whose value the record cannot
// hold as given.
std::string writeKelmConf(const std::string& programDirectory, const std::vector<std::string>& settings);

} // namespace kelm::tools
