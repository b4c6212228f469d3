#include "tests/systemd/test_configuration.h"

#include "configurator/dialog_configuration_load.h"
#include "platform/message_box.h"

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
    CKelmDebugLog log(dir.string() + "/");
    CKelmService record(dir.string() + "/", log, box);
    loadDialogConfiguration(record);
    record.zeb.hostName = "127.0.0.1";
    record.zeb.adminPassword = "secret";
    record.zeb.zebTimeout = 3;
    record.callLogUpdateTimer = 1;
    log.globalLogLevel = log.zebLogLevel = log.calllogLevel = log.networkLogLevel = 4;
    ASSERT_TRUE(record.OpenConfigurationFile() && record.WriteConfiguration());
}

} // namespace kelm::test
