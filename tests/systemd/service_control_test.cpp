// tallyconf's registration, state display, Start and Stop against a real systemd, while tallysvc
// meters pbxsim inside the same container.
#include "tests/support/file_text.h"
#include "tests/support/systemd_container.h"
#include "tests/support/temp_dir.h"
#include "tests/support/wait_until.h"
#include "tests/systemd/test_configuration.h"

#include <gtest/gtest.h>

namespace {

using namespace kelm::test;
using namespace std::chrono_literals;

// A directory name that a unit file cannot carry as it stands: a space, a specifier, a variable.
const std::string kProgramDir = "/srv/KELM 100% $HOME";

TEST(ServiceControlTest, TallyconfRegistersStartsAndStopsTheServiceOfARealSystemd)
{
    TempDir bound;
    for (const char* program : {KELM_PATH_tallysvc, KELM_PATH_pbxsim, KELM_PATH_service_control_driver})
        std::filesystem::copy_file(program, bound / std::filesystem::path(program).filename());
    writeTestConfiguration(bound.path());

    SystemdContainer container(bound.path());
    const auto sh = [&](const std::string& script) {
        const auto result = container.shell(script);
        EXPECT_EQ(result.status, exitedWith(0)) << script << "\n" << result.output;
        return result.output;
    };
    // The run-time libraries the package would bring along.
    const auto libraries = container.installOffline({"libxml2", "libgsoap-2.8.124"});
    ASSERT_EQ(libraries.status, exitedWith(0)) << libraries.output;
    const std::string dir = "'" + kProgramDir + "'";
    const auto dialog = [&](const std::string& click) {
        return sh("cd / && " + dir + "/service_control_driver " + click);
    };
    const auto state = [&] { return container.run({"systemctl", "is-active", "KELM.Service.service"}).output; };
    sh("mkdir -p " + dir + " && cp -a /opt/kelm/. " + dir + "/");
    EXPECT_EQ(container.shell("systemctl cat KELM.Service.service").status, exitedWith(1)) << "not a fresh machine";

    // A directory that systemd refuses in ExecStart=, however escaped: refused up front.
    const std::string quoted = "\"/srv/it's kelm\"";
    sh("mkdir -p " + quoted + " && cp -a /opt/kelm/. " + quoted + "/");
    EXPECT_EQ(sh("cd / && " + quoted + "/service_control_driver open"),
              "lamp=unknown start=on stop=on\nnotice=The service cannot be registered from /srv/it's kelm/: systemd "
              "refuses a program path with a quote, a backslash, a control character or no UTF-8. Start and Stop do "
              "nothing.\n");
    EXPECT_EQ(container.shell("systemctl cat KELM.Service.service").status, exitedWith(1));
    EXPECT_EQ(container.shell("test -e /etc/systemd/system/KELM.Service.service").status, exitedWith(1));

    // The first start registers the service, enabled but not started.
    EXPECT_EQ(dialog("open"), "lamp=notrunning start=on stop=off\n");
    EXPECT_EQ(sh("systemctl is-enabled KELM.Service.service"), "enabled\n");
    EXPECT_EQ(state(), "inactive\n");
    EXPECT_EQ(sh("systemctl show -P Description KELM.Service.service"), "Tessaline Service\n");
    EXPECT_NE(sh("systemctl show -P Environment KELM.Service.service")
                  .find("SERVICE_DESCRIPTION=Bramwell Metering On Local Calls Service"),
              std::string::npos);
    EXPECT_NE(sh("systemctl show -P ExecStart KELM.Service.service").find("path=" + kProgramDir + "/tallysvc ;"),
              std::string::npos);
    const std::string unit = sh("stat -c '%i %Y' /etc/systemd/system/KELM.Service.service && "
                                "cat /etc/systemd/system/KELM.Service.service");

    // Start: the real unit runs and meters the PBX.
    sh("systemd-run --unit=pbx -p StandardOutput=file:/root/pbx.out /opt/kelm/pbxsim --initial-calls 5 "
       "--calls-per-second 5");
    EXPECT_EQ(dialog("start"), "lamp=running start=off stop=on\n");
    ASSERT_TRUE(waitUntil([&] { return state() == "active\n"; }, 30s)) << state();
    EXPECT_TRUE(waitUntil(
        [&] { return container.shell("grep -q '<CallAccounting ' " + dir + "/TicketCollector.xml").status.success(); },
        30s))
        << sh("cat " + dir + "/LOG.txt");
    EXPECT_EQ(dialog("open"), "lamp=running start=off stop=on\n");

    // Stop: the unit goes back to inactive.
    EXPECT_EQ(dialog("stop"), "lamp=notrunning start=on stop=off\n");
    ASSERT_TRUE(waitUntil([&] { return state() == "inactive\n"; }, 30s)) << state();
    EXPECT_EQ(sh("systemctl show -P Result KELM.Service.service"), "success\n");
    EXPECT_EQ(dialog("open"), "lamp=notrunning start=on stop=off\n");
    EXPECT_EQ(dialog("stop"), "lamp=notrunning start=on stop=off\n") << "Stop of a stopped service";

    // Registered once, never rewritten.
    EXPECT_EQ(sh("stat -c '%i %Y' /etc/systemd/system/KELM.Service.service && "
                 "cat /etc/systemd/system/KELM.Service.service"),
              unit);
    EXPECT_TRUE(container.powerOff());
}

} // namespace
