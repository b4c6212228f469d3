#pragma once

#include "shared/configuration/settings.h"
#include "shared/kelm_service.h"

#include <optional>
#include <stop_token>
#include <string>
#include <string_view>
#include <vector>

namespace kelm {

// The connection test of the dialog's TestConnection and of tallyctl test: with the values saved
// in KELM.conf, the probe, the login, the PBX's release and the user list, through the same code
// as the service.

// The version of these programs, and of the service delivered with them.
inline constexpr std::string_view kProgramVersion = "1.2.0";
inline constexpr std::string_view kWrongPassword = "Wrong password!.";
inline constexpr std::string_view kNoResponse = "No response from target ZEB,please check the IP or Hostname.";

struct ConnectionTestOutcome {
    bool answered = false; // the probe got a datagram
    bool loggedIn = false;
    std::string zebVersion; // the release as it is saved, after a login
    bool succeeded() const { return answered && loggedIn; }
};

// Reloads testRecord from its KELM.conf and tests the PBX it names. A stop request ends it at
// once (the outcome then tells a failure). Runs off the thread of a window.
ConnectionTestOutcome runConnectionTest(CKelmService& testRecord, const std::stop_token& stop = {});

// The PBX's release is forgotten when a test begins (before its condition is checked) and when
// the host name is changed.
void forgetRelease(VersionSettings& versions);
// The versions that a test that runs leaves: before it runs (the programs' versions recorded) and
// after (the PBX's release, after a success).
void beginConnectionTest(VersionSettings& versions);
void endConnectionTest(VersionSettings& versions, const ConnectionTestOutcome& outcome);
// The failure's message; nothing after a success.
std::optional<std::string_view> connectionTestMessage(const ConnectionTestOutcome& outcome);

// The version report's three lines, UTF-8, in the order they are added: the PBX's release (or,
// after a failed test, the failure line), the service's and the configuration program's version.
std::vector<std::string> versionReport(const VersionSettings& versions, bool testFailed = false);

} // namespace kelm
