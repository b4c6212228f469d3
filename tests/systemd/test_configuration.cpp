/*
 * Loads KELM.conf from dir through ConfigurationFile and sets the PBX, timer and trace values over
 * what it read. It then saves the result back. An error the configuration code would show in a
 * message box fails the calling test instead.
 */
#include "tests/systemd/test_configuration.h"

#include "platform/message_box.h"
#include "shared/configuration/configuration_file.h"

#include <gtest/gtest.h>

namespace kelm::test {
namespace {

class NoMessageBox final : public platform::MessageBox {
public:
    void showError(std::string_view, std::string_view text) override { ADD_FAILURE() << text; }
};

} // namespace

void writeTestConfiguration(const std::filesystem::path& dir)
{
    NoMessageBox box;
    ConfigurationFile file(dir.string() + "/", box);
    Settings settings;
    // Loading first keeps every setting not set below as the file or its defaults give it.
    file.load(settings);
    settings.zeb.hostName = "127.0.0.1";
    settings.zeb.adminPassword = "secret";
    settings.zeb.timeout = 3;
    settings.callLog.updateTimer = 1;
    auto& trace = settings.trace;
    trace.globalLogLevel = trace.zebLogLevel = trace.calllogLevel = trace.networkLogLevel = 4;
    ASSERT_EQ(file.WriteConfiguration(settings), ConfigurationFile::SaveResult::Saved);
}

} // namespace kelm::test
