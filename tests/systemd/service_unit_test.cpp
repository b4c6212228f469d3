// tallysvc as the unit KELM.Service.service of a real systemd, from the unit file the project
// ships, against the simulated PBX inside the same container.
#include "tests/support/file_text.h"
#include "tests/support/systemd_container.h"
#include "tests/support/temp_dir.h"
#include "tests/support/wait_until.h"
#include "tests/systemd/test_configuration.h"

#include <gtest/gtest.h>
#include <iostream>
#include <optional>

namespace {

using namespace kelm::test;
using namespace std::chrono_literals;

// tallysvc and pbxsim in /opt/kelm of a container, with KELM.conf for pbxsim and the shipped unit
// registered and enabled.
class ServiceUnitTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        for (const char* program : {KELM_PATH_tallysvc, KELM_PATH_pbxsim})
            std::filesystem::copy_file(program, bound_ / std::filesystem::path(program).filename());
        std::filesystem::copy_file(KELM_UNIT_FILE, bound_ / "KELM.Service.service");
        writeTestConfiguration(bound_.path());
        container_.emplace(bound_.path());
        // The run-time libraries the package would bring along.
        const auto libraries = container_->installOffline({"libxml2", "libgsoap-2.8.124"});
        ASSERT_EQ(libraries.status, exitedWith(0)) << libraries.output;
        // The service writes into its program directory: the read-only bind gives way to a copy.
        sh("mkdir /root/stage && cp -a /opt/kelm/. /root/stage/ && umount /opt/kelm && cp -a /root/stage/. /opt/kelm/");
        sh("cp /opt/kelm/KELM.Service.service /etc/systemd/system/ && systemctl daemon-reload && "
           "systemctl enable KELM.Service.service");
    }

    // A script that must succeed; its output.
    std::string sh(const std::string& script)
    {
        const auto result = container_->shell(script);
        EXPECT_EQ(result.status, exitedWith(0)) << script << "\n" << result.output;
        return result.output;
    }

    TempDir bound_;
    std::optional<SystemdContainer> container_;
};

TEST_F(ServiceUnitTest, SystemdStartsTallysvcFromTheShippedUnitAndStopsItCleanly)
{
    auto& container = *container_;
    EXPECT_EQ(sh("systemctl is-enabled KELM.Service.service"), "enabled\n");
    EXPECT_EQ(sh("systemctl show -P Description KELM.Service.service"), "Tessaline Service\n");

    // A PBX that holds the first login for its whole time-out: the start work takes that long.
    sh("systemd-run --unit=pbx-hang -p StandardOutput=file:/root/hang.out /opt/kelm/pbxsim --http-hang");
    ASSERT_TRUE(waitUntil([&] { return container.shell("grep -q ' start ' /root/hang.out").status.success(); }, 10s));
    sh("systemctl start --no-block KELM.Service.service");
    const auto state = [&] { return container.run({"systemctl", "is-active", "KELM.Service.service"}).output; };
    EXPECT_TRUE(
        waitUntil([&] { return container.shell("grep -q ' hold peer=' /root/hang.out").status.success(); }, 10s));
    EXPECT_EQ(state(), "activating\n") << "running reported before the start work ended";
    ASSERT_TRUE(waitUntil([&] { return state() == "active\n"; }, 15s)) << state();
    EXPECT_NE(sh("cat /opt/kelm/LOG.txt").find("CKelmService::StartKelmService : Login target ZEB unsuccessfully"),
              std::string::npos);

    // Now a PBX that answers: the service finds it by its probe, logs in and meters.
    sh("systemctl stop pbx-hang && systemd-run --unit=pbx -p StandardOutput=file:/root/pbx.out "
       "/opt/kelm/pbxsim --initial-calls 5 --calls-per-second 5");
    EXPECT_TRUE(waitUntil(
        [&] {
            return container
                .shell("[ $(grep -c '<CallAccounting ' /opt/kelm/TicketCollector.xml) -ge 1 ] && "
                       "grep -q '</CallAccounting><CallAccounting' /opt/kelm/TicketCollector.xml")
                .status.success();
        },
        30s))
        << sh("cat /opt/kelm/LOG.txt");
    EXPECT_NE(sh("systemctl show -P StatusText KELM.Service.service").find("PBX answering, logged in, "),
              std::string::npos);

    sh("systemctl stop KELM.Service.service");
    EXPECT_EQ(state(), "inactive\n");
    EXPECT_EQ(sh("systemctl show -P ExecMainStatus KELM.Service.service"), "0\n");
    EXPECT_EQ(sh("systemctl show -P Result KELM.Service.service"), "success\n");
    EXPECT_NE(sh("cat /root/pbx.out").find(" logout session="), std::string::npos);
    EXPECT_NE(sh("cat /opt/kelm/LOG.txt").find("CKelmService::UnInitialization : close......"), std::string::npos);
    // What the service creates is for root and its group only.
    EXPECT_EQ(sh("stat -c '%a %U %n' /opt/kelm/LOG.txt /opt/kelm/TicketCollector.xml"),
              "640 root /opt/kelm/LOG.txt\n640 root /opt/kelm/TicketCollector.xml\n");

    // From a program directory that someone else could change it does not run: why, in the
    // journal and in the status, and the start fails.
    sh("chmod g+w /opt/kelm");
    const std::string why = "tallysvc does not start: /opt/kelm is writable by its group";
    EXPECT_NE(container.shell("systemctl start KELM.Service.service").status, exitedWith(0));
    EXPECT_EQ(state(), "failed\n");
    EXPECT_EQ(sh("systemctl show -P ExecMainStatus KELM.Service.service"), "1\n");
    EXPECT_NE(sh("journalctl --no-pager -o cat -u KELM.Service.service").find(why), std::string::npos)
        << sh("journalctl --no-pager -u KELM.Service.service | tail -n 20");
    EXPECT_NE(sh("systemctl show -P StatusText KELM.Service.service").find(why), std::string::npos);
    EXPECT_TRUE(container.powerOff());
}

// An administrator reads the journal first: a PBX that stops answering shows there, at the
// priorities of the trace lines and with their category, from inside the sandbox.
TEST_F(ServiceUnitTest, APbxThatStopsAnsweringShowsInTheJournal)
{
    auto& container = *container_;
    sh("systemd-run --unit=pbx -p StandardOutput=file:/root/pbx.out /opt/kelm/pbxsim --initial-calls 5 "
       "--calls-per-second 5");
    sh("systemctl start KELM.Service.service");
    ASSERT_TRUE(waitUntil(
        [&] {
            return container.shell("grep -q '</CallAccounting><CallAccounting' /opt/kelm/TicketCollector.xml")
                .status.success();
        },
        30s))
        << sh("tail -n 30 /opt/kelm/LOG.txt");
    sh("systemctl stop pbx");

    const std::string timeOut = "t_main : Connect ZEB time out.Target ZEB does not exist.";
    const auto warnings = [&] { return sh("journalctl -u KELM.Service -p warning -o cat --no-pager"); };
    EXPECT_TRUE(waitUntil([&] { return warnings().find(timeOut) != std::string::npos; }, 30s))
        << warnings() << sh("tail -n 30 /opt/kelm/LOG.txt");
    // The trace log has every level (4 in KELM.conf here); the journal only ERROR and WARNING.
    const std::string journal = warnings();
    EXPECT_NE(journal.find("t_main : Login target ZEB unsuccessfully"), std::string::npos) << journal;
    EXPECT_EQ(journal.find("t_main : Target ZEB test time."), std::string::npos) << journal;
    EXPECT_NE(sh("cat /opt/kelm/LOG.txt").find("ZEB[4] t_main : Target ZEB test time."), std::string::npos);
    EXPECT_NE(sh("cat /opt/kelm/LOG.txt").find("ZEB[1] " + timeOut), std::string::npos);

    // One entry as journalctl hands it to a script: its own fields beside the message.
    const std::string entry = sh("journalctl -u KELM.Service -o json --no-pager -n 1 'MESSAGE=" + timeOut + "'");
    for (const std::string field : {"\"PRIORITY\":\"3\"", "\"KELM_CATEGORY\":\"ZEB\"",
                                    "\"SYSLOG_IDENTIFIER\":\"tallysvc\"", "\"_SYSTEMD_UNIT\":\"KELM.Service.service\""})
        EXPECT_NE(entry.find(field), std::string::npos) << field << " in " << entry;
    EXPECT_NE(sh("journalctl -u KELM.Service -o json --no-pager -p warning..warning KELM_CATEGORY=ZEB")
                  .find("\"MESSAGE\":\"t_main : Login target ZEB unsuccessfully"),
              std::string::npos);

    sh("systemctl stop KELM.Service.service");
    EXPECT_EQ(sh("systemctl show -P Result KELM.Service.service"), "success\n");
    EXPECT_TRUE(container.powerOff());
}

double exposure(const std::string& analysis)
{
    const std::string label = "Overall exposure level for KELM.Service.service: ";
    const auto at = analysis.find(label);
    return at == std::string::npos ? 99 : std::stod(analysis.substr(at + label.size()));
}

// The sandbox of the unit: rated low, and still the service meters into a collector directory
// wherever KELM.conf names one outside /usr, /boot and /etc, also one named after the service was
// registered (here: under /srv, under /home and under /var/tmp), in the host's view of it.
TEST_F(ServiceUnitTest, TheSandboxedServiceRatesLowAndWritesTheCollectorDirectoryOfItsConfiguration)
{
    auto& container = *container_;
    const auto analysis = sh("systemd-analyze security --no-pager KELM.Service.service");
    std::cout << analysis.substr(analysis.rfind('\n', analysis.size() - 2) + 1);
    EXPECT_LE(exposure(analysis), 2.0) << analysis;

    sh("systemd-run --unit=pbx -p StandardOutput=file:/root/pbx.out /opt/kelm/pbxsim --initial-calls 5 "
       "--calls-per-second 5");
    sh("groupadd billing");
    for (const std::string dir : {"/srv/kelm-tickets", "/home/billing/tickets", "/var/tmp/kelm-tickets"}) {
        SCOPED_TRACE(dir);
        // As the README tells: the billing account's group on the directory, with the set-group-ID
        // bit, so that it can read what the service creates there.
        sh("mkdir -p " + dir + " && chgrp billing " + dir + " && chmod 2750 " + dir +
           " && sed -i 's|^METERING_COLLECTOR_DIR=.*|METERING_COLLECTOR_DIR=" + dir + "|' /opt/kelm/KELM.conf");
        sh("systemctl start KELM.Service.service");
        EXPECT_TRUE(waitUntil(
            [&] {
                return container.shell("grep -q '</CallAccounting><CallAccounting' " + dir + "/TicketCollector.xml")
                    .status.success();
            },
            30s))
            << sh("systemctl status KELM.Service.service; tail -n 30 /opt/kelm/LOG.txt");
        sh("systemctl stop KELM.Service.service");
        EXPECT_EQ(sh("systemctl show -P Result KELM.Service.service"), "success\n");
        EXPECT_EQ(sh("stat -c '%a %U %G' " + dir + "/TicketCollector.xml"), "640 root billing\n");
    }
    EXPECT_TRUE(container.powerOff());
}

} // namespace
