// The real tallyctl, copied into a program directory of its own, against simulated PBXs on
// loopback addresses of the test's own network namespace; reverse names from a hosts file of its
// own.
#include "tests/pbxsim/pbxsim_harness.h"
#include "tests/support/file_text.h"
#include "tests/support/fresh_program_dir.h"
#include "tests/support/private_hosts_file.h"
#include "tests/support/temp_dir.h"
#include "tests/tallyctl/tallyctl_run.h"

#include <gtest/gtest.h>

namespace kelm::test {
namespace {

namespace fs = std::filesystem;

// The dialog's texts, which tallyctl prints on standard error after "tallyctl test: ".
const std::string kNoResponse = "No response from target ZEB,please check the IP or Hostname.";
const std::string kWrongPassword = "Wrong password!.";
const std::string kMustSave = "You must save the configuration file before running connection test.";

// Each test runs its own copy of tallyctl from a fresh kelm directory under the test's temporary
// directory, so KELM.conf is written and read there.
class TallyctlTest : public TempDirTest {
protected:
    void SetUp() override { freshProgramDirectory(dir() / "kelm", {KELM_PATH_tallyctl}); }

    CommandRun tallyctl(const std::vector<std::string>& arguments, const std::string& input = "") const
    {
        std::vector<std::string> argv = {(dir() / "kelm" / "tallyctl").string()};
        argv.insert(argv.end(), arguments.begin(), arguments.end());
        return runProgram(dir(), argv, input);
    }
    // A command that must succeed.
    CommandRun done(const std::vector<std::string>& arguments, const std::string& input = "") const
    {
        auto run = tallyctl(arguments, input);
        EXPECT_EQ(run.status, exitedWith(0)) << run.err;
        return run;
    }
    std::string conf() const { return readFile(dir() / "kelm" / "KELM.conf"); }
    // KELM.conf lines end in CRLF. Requiring CRLF on both sides matches whole lines only, so a
    // prefix of a longer line does not count. The file's first line has no CRLF before it and can
    // never match.
    bool has(const std::string& line) const { return conf().find("\r\n" + line + "\r\n") != std::string::npos; }
    // The PBX at address, its password saved, a one-second probe.
    void savePbx(const std::string& address, const std::string& password)
    {
        // A one-second ZEB_TIMEOUT keeps probes that get no answer short.
        done({"set", "ZEB_IP_HOSTNAME=" + address, "ZEB_TIMEOUT=1"});
        done({"password"}, password + "\n");
    }
};

TEST_F(TallyctlTest, SearchListsTwoPbxsInTheDialogsOrderAndUseSavesOne)
{
    // Names are given against address order, with a capital Z. Neither address order nor byte
    // order of the names would list a-pbx first, so the expected order is the dialog's own.
    ASSERT_TRUE(withHostsFile("127.0.0.2 Zz-pbx\n127.0.0.3 a-pbx\n", [&] {
        RunningPbx second({}, "127.0.0.2");
        RunningPbx first({}, "127.0.0.3");
        const auto listed = done({"search"});
        EXPECT_EQ(listed.out, "a-pbx 127.0.0.3\nZz-pbx 127.0.0.2\n");

        // --use without a number saves the first listed PBX, by its name rather than its address.
        const auto used = done({"search", "--use", "--json"});
        EXPECT_EQ(used.json()["found"], nlohmann::json::parse(R"([{"name": "a-pbx", "address": "127.0.0.3"},
                                                                  {"name": "Zz-pbx", "address": "127.0.0.2"}])"));
        EXPECT_TRUE(has("ZEB_IP_HOSTNAME=a-pbx")) << conf();

        // --use 2 picks the second entry as listed, here Zz-pbx.
        done({"search", "--use", "2"});
        EXPECT_TRUE(has("ZEB_IP_HOSTNAME=Zz-pbx")) << conf();
        // --use=3 is beyond the two answers: exit 1, and the host saved before stays.
        const auto beyond = tallyctl({"search", "--use=3"});
        EXPECT_EQ(beyond.status, exitedWith(1));
        EXPECT_NE(beyond.err.find("only 2 PBXs answered"), std::string::npos) << beyond.err;
        EXPECT_TRUE(has("ZEB_IP_HOSTNAME=Zz-pbx"));
    }));
}

TEST_F(TallyctlTest, SearchWithoutAnswerSavesNothing)
{
    // No PBX runs here, so the search hears nothing and the saved host name must survive.
    done({"set", "ZEB_IP_HOSTNAME=pbx"});
    const auto none = tallyctl({"search", "--use"});
    EXPECT_EQ(none.status, exitedWith(1));
    EXPECT_EQ(none.out, "");
    EXPECT_NE(none.err.find("no PBX answered"), std::string::npos) << none.err;
    EXPECT_TRUE(has("ZEB_IP_HOSTNAME=pbx"));
}

TEST_F(TallyctlTest, TestSucceedsPrintsTheReportAndSavesTheVersions)
{
    RunningPbx pbx({"--release", "R9.9 ZEB_TIMEOUT 100%"}, "127.0.0.2");
    savePbx("127.0.0.2", "secret");
    const auto run = done({"test"});
    // Three report lines: the PBX's version from its release text, then the two application
    // versions, each 1.2.0 here.
    EXPECT_EQ(run.out, "Corvane Version : R9.9 ZEB-TIMEOUT 100%\nTessaline Application Version : 1.2.0\n"
                       "Configuration Application Version : 1.2.0\n");
    EXPECT_EQ(run.err, "");
    // The PBX's text as it loads back: another key's name in it is broken, not read as that key.
    EXPECT_TRUE(has("Corvane Version : R9.9 ZEB-TIMEOUT 100%")) << conf();
    EXPECT_TRUE(has("KELM version: 1.2.0") && has("Configuration application version: 1.2.0")) << conf();
    // A successful test leaves the saved one-second time-out as it was set.
    EXPECT_TRUE(has("ZEB_TIMEOUT=1"));
    // After reading the version, the test logs out of the PBX.
    EXPECT_TRUE(pbx.saw(" logout session="));

    // With --json the outcome is "connected", message is null, and version_report holds the report
    // lines in order.
    const auto json = done({"test", "--json"}).json();
    EXPECT_EQ(json["outcome"], "connected");
    EXPECT_TRUE(json["message"].is_null());
    EXPECT_EQ(json["version_report"][0], "Corvane Version : R9.9 ZEB-TIMEOUT 100%");
}

TEST_F(TallyctlTest, TestFailuresSayTheDialogsTextsWithStatusOne)
{
    struct Case {
        const char* situation;
        std::vector<std::string> pbxOptions;
        std::string password;
        std::string message;
        std::string outcome;
    };
    // A wrong password is refused at login. A PBX started with --no-udp-answer stays silent and
    // gives the no-response outcome.
    const Case cases[] = {
        {"wrong password", {}, "not-the-password", kWrongPassword, "login refused"},
        {"no answer", {"--no-udp-answer"}, "secret", kNoResponse, "no response"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.situation);
        RunningPbx pbx(c.pbxOptions, "127.0.0.2");
        savePbx("127.0.0.2", c.password);
        const auto run = tallyctl({"test"});
        EXPECT_EQ(run.status, exitedWith(1));
        EXPECT_EQ(run.err, "tallyctl test: " + c.message + "\n");
        // Either failure prints the same report, headed by an unsuccessful login with version
        // unknown, and KELM.conf keeps "unknown" as the version.
        EXPECT_EQ(run.out, "Corvane Login Unsuccessfully : unknown\nTessaline Application Version : 1.2.0\n"
                           "Configuration Application Version : 1.2.0\n");
        EXPECT_TRUE(has("Corvane Version : unknown")) << conf();
        const auto json = tallyctl({"test", "--json"});
        EXPECT_EQ(json.status, exitedWith(1));
        EXPECT_EQ(json.json()["outcome"], c.outcome);
        EXPECT_EQ(json.json()["message"], c.message);
    }
}

TEST_F(TallyctlTest, TestIsRefusedWithoutASavedPassword)
{
    RunningPbx pbx({}, "127.0.0.2");
    done({"set", "ZEB_IP_HOSTNAME=127.0.0.2"});
    const auto run = tallyctl({"test"});
    EXPECT_EQ(run.status, exitedWith(1));
    EXPECT_EQ(run.err, "tallyctl test: " + kMustSave + "\n");
    // A wait of 0ms checks at once: no probe reached the PBX, because the missing password stops
    // the test before any probe.
    EXPECT_FALSE(pbx.saw(" probe ", 0ms));
}

TEST_F(TallyctlTest, SetAndPasswordThenShowRoundTripAndThePasswordIsNeverPrinted)
{
    const std::string password = "s3cr\xC3\xA9t"; // Latin-1 in the file
    std::string printed;
    // Collects everything every command below prints, so the secret check at the end covers all of
    // it.
    const auto keep = [&](const CommandRun& run) {
        printed += run.out + run.err;
        return run;
    };
    // One set takes several keys at once. A value with a space in it arrives as a single argument
    // and is kept whole.
    keep(done({"set", "ZEB_IP_HOSTNAME=pbx-caf\xC3\xA9", "CALLLOG_UPDATE_TIMER=25", "METERING_COLLECTOR_DIR=/srv/kelm tickets",
               "GLOBAL_LOG_LEVEL=4", "PROXY_USER_NAME=bob"}));
    const auto set = keep(done({"password"}, password + "\n"));
    EXPECT_EQ(set.err, "");
    const auto json = keep(done({"show", "--json"})).json();
    EXPECT_EQ(json["settings"]["ZEB_IP_HOSTNAME"], "pbx-caf\xC3\xA9");
    // Numeric settings come back as JSON numbers, not strings.
    EXPECT_EQ(json["settings"]["CALLLOG_UPDATE_TIMER"], 25);
    EXPECT_EQ(json["settings"]["METERING_COLLECTOR_DIR"], "/srv/kelm tickets");
    EXPECT_EQ(json["settings"]["GLOBAL_LOG_LEVEL"], 4);
    EXPECT_EQ(json["settings"]["PROXY_USER_NAME"], "bob");
    // Passwords appear only as set or not set, never as values, not even under settings.
    EXPECT_EQ(json["passwords_set"]["ZEB_PASSWORD"], true);
    EXPECT_EQ(json["passwords_set"]["PROXY_USER_PASSWORD"], false);
    EXPECT_FALSE(json["settings"].contains("ZEB_PASSWORD"));
    const auto text = keep(done({"show"}));
    EXPECT_NE(text.out.find("\nZEB_IP_HOSTNAME=pbx-caf\xC3\xA9\n"), std::string::npos) << text.out;
    EXPECT_NE(text.out.find("\nZEB_PASSWORD is set\n"), std::string::npos) << text.out;
    EXPECT_NE(text.out.find("\nPROXY_USER_PASSWORD is not set\n"), std::string::npos) << text.out;
    keep(done({"password", "--proxy"}, "proxy-secret\n"));
    EXPECT_NE(keep(done({"show"})).out.find("\nPROXY_USER_PASSWORD is set\n"), std::string::npos);

    // The password reaches the file encoded, and no output shows it, plain or encoded.
    const std::string encoded = "nbbbabnofinl"; // "s3cr\xE9t"
    EXPECT_TRUE(has("ZEB_PASSWORD=" + encoded)) << conf();
    // Only the ASCII prefix of the password is searched for, so the check does not depend on how
    // its last characters would be printed.
    for (const std::string& secret : {std::string("s3cr"), encoded, std::string("proxy-secret")})
        EXPECT_EQ(printed.find(secret), std::string::npos) << secret << " in:\n" << printed;
    // And no command line takes it.
    const auto refused = tallyctl({"set", "ZEB_PASSWORD=other"});
    // set refuses the password key outright, and the encoded password in the file stays unchanged.
    EXPECT_EQ(refused.status, exitedWith(1));
    EXPECT_TRUE(has("ZEB_PASSWORD=" + encoded));
}

TEST_F(TallyctlTest, RefusalsAndCutsAreSaidOnStandardError)
{
    done({"set", "ZEB_IP_HOSTNAME=before", "CALLLOG_UPDATE_TIMER=10"});
    const std::string before = conf();
    // A value outside Latin-1 refuses the whole command: the timer given with it is not saved.
    const auto euro = tallyctl({"set", "CALLLOG_UPDATE_TIMER=30", "ZEB_IP_HOSTNAME=pbx\xE2\x82\xAC"});
    EXPECT_EQ(euro.status, exitedWith(1));
    // The refusal names the offending character, and a second line confirms that nothing was
    // saved.
    EXPECT_EQ(euro.err, "tallyctl set: The host name cannot hold \"\xE2\x82\xAC\": KELM.conf takes Latin-1 characters "
                        "only. It is not saved as it stands.\ntallyctl set: Nothing was saved.\n");
    EXPECT_EQ(conf(), before);
    // A value containing a setting's name is refused, and the file is left exactly as before.
    const auto key = tallyctl({"set", "PROXY_USER_NAME=bob ZEB_TIMEOUT"});
    EXPECT_EQ(key.status, exitedWith(1));
    EXPECT_NE(key.err.find("cannot hold ZEB_TIMEOUT, the name of a setting"), std::string::npos) << key.err;
    EXPECT_EQ(conf(), before);

    // Twenty characters: the first fifteen, with a warning, and saved.
    const auto cut = tallyctl({"set", "ZEB_IP_HOSTNAME=abcdefghijklmnopqrst"});
    EXPECT_EQ(cut.status, exitedWith(0));
    EXPECT_NE(cut.err.find("Only the first 15 characters are saved as the host name: \"abcdefghijklmno\"."),
              std::string::npos)
        << cut.err;
    EXPECT_TRUE(has("ZEB_IP_HOSTNAME=abcdefghijklmno"));
    // A twenty-character password is also cut to fifteen with a warning, and the command still
    // exits 0.
    const auto password = tallyctl({"password"}, "0123456789abcdefghij\n");
    EXPECT_EQ(password.status, exitedWith(0));
    EXPECT_NE(password.err.find("Only the first 15 characters of the password are saved."), std::string::npos);
}

TEST_F(TallyctlTest, UsageErrorsHelpVersionAndDefault)
{
    struct Case {
        std::vector<std::string> arguments;
        int status;
        std::string part; // of standard output (status 0) or standard error
    };
    // Status 2 marks usage errors, 1 the refusal of default without --yes, and 0 help and version
    // output.
    const Case cases[] = {
        {{}, 2, "no command given"},
        {{"frobnicate"}, 2, "unknown command frobnicate"},
        {{"set"}, 2, "missing KEY=VALUE..."},
        {{"set", "NO_SUCH_KEY=1"}, 2, "unknown key: NO_SUCH_KEY"},
        {{"set", "ZEB_TIMEOUT"}, 2, "not KEY=VALUE: ZEB_TIMEOUT"},
        {{"show", "--yes"}, 2, "unknown option --yes"},
        {{"status", "extra"}, 2, "unexpected argument extra"},
        {{"search", "--use=x"}, 2, "--use takes a number"},
        {{"search", "--use=0"}, 2, "--use takes a number from 1"},
        {{"search", "--use", "0"}, 2, "unexpected argument 0"},
        {{"--version"}, 0, "tallyctl 1.2.0\n"},
        {{"--help"}, 0, "  password   sets the PBX administrator password\n"},
        {{"set", "--help"}, 0, "usage: tallyctl set KEY=VALUE...\n"},
        {{"search", "--help"}, 0, "usage: tallyctl search [--use [N]] [--json]\n"},
        {{"default"}, 1, "give --yes"},
    };
    for (const auto& c : cases) {
        std::string line;
        // The arguments joined into a trace label, so a failing case names its command line.
        for (const auto& a : c.arguments)
            line += a + " ";
        SCOPED_TRACE(line);
        const auto run = tallyctl(c.arguments);
        EXPECT_EQ(run.status, exitedWith(c.status));
        EXPECT_NE((c.status == 0 ? run.out : run.err).find(c.part), std::string::npos) << run.out << run.err;
    }
    // Every command takes --help and exits 0.
    for (const char* command : {"show", "set", "password", "default", "search", "test", "register", "start", "stop",
                                "status"})
        EXPECT_EQ(tallyctl({command, "--help"}).status, exitedWith(0)) << command;

    // Values that differ from the defaults are saved first, so the reset can be seen.
    done({"set", "ZEB_IP_HOSTNAME=pbx", "CALLLOG_UPDATE_TIMER=25"});
    done({"password"}, "secret\n");
    // default --yes exits 0. It puts the host back to unknown, empties the password and returns
    // the timer to 10, and standard error carries the message that the reset configuration is not
    // usable as it stands.
    const auto reset = done({"default", "--yes"});
    EXPECT_EQ(reset.err, "tallyctl default: ERROR, Please enter an IP address and a valid password.\n");
    EXPECT_TRUE(has("ZEB_IP_HOSTNAME=unknown") && has("ZEB_PASSWORD=") && has("CALLLOG_UPDATE_TIMER=10")) << conf();
}

} // namespace
} // namespace kelm::test
