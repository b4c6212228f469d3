/*
 * Declares the bodies of tallyctl's commands, each in its own file. They share one signature so
 * the command table can hold them all: each takes the Command it was matched as, the shared
 * Context and the parsed Arguments, and returns the exit status.
 */
#pragma once

#include "configurator/tallyctl/command.h"

namespace kelm::tallyctl {

// Each command's body, in its own file.
int runShow(const Command& command, const Context& context, const Arguments& arguments);
int runSet(const Command& command, const Context& context, const Arguments& arguments);
int runPassword(const Command& command, const Context& context, const Arguments& arguments);
int runDefault(const Command& command, const Context& context, const Arguments& arguments);
int runSearch(const Command& command, const Context& context, const Arguments& arguments);
int runTest(const Command& command, const Context& context, const Arguments& arguments);
int runRegister(const Command& command, const Context& context, const Arguments& arguments);
int runStart(const Command& command, const Context& context, const Arguments& arguments);
int runStop(const Command& command, const Context& context, const Arguments& arguments);
int runStatus(const Command& command, const Context& context, const Arguments& arguments);

} // namespace kelm::tallyctl
