/*
 * Drives ServiceStatusReporter against a NotifyListener on the socket named by NOTIFY_SOCKET and
 * checks the exact text of each datagram sent. Reporting a state sends its fixed message, and
 * setting status text sends only a STATUS= line, with the text flattened onto one line and capped.
 * reportAgain resends the last state's message with the current text. Once Stopped has been
 * reported, further reports and text are refused. Without NOTIFY_SOCKET, nothing is delivered.
 */
#include "platform/service_status.h"

#include "notify_listener.h"

#include <chrono>
#include <cstdlib>
#include <gtest/gtest.h>

namespace {

using kelm::platform::ServiceState;
using kelm::platform::ServiceStatusReporter;
using kelm::test::NotifyListener;
using namespace std::chrono_literals;

class ServiceStatusTest : public ::testing::Test {
protected:
    // The fixture's reporter already exists when this runs, so these tests depend on the reporter
    // finding the socket when it sends.
    void SetUp() override { ::setenv("NOTIFY_SOCKET", listener.path().c_str(), 1); }
    // Unset again so that later tests, such as the one without a manager, start with no socket.
    void TearDown() override { ::unsetenv("NOTIFY_SOCKET"); }
    NotifyListener listener;
    ServiceStatusReporter status;
};

TEST_F(ServiceStatusTest, EachStateHasItsMessage)
{
    const struct {
        ServiceState state;
        const char* message;
    } cases[] = {
        {ServiceState::StartPending, "STATUS=start pending"},
        {ServiceState::Running, "READY=1\nSTATUS=running"},
        {ServiceState::Stopped, "STOPPING=1\nSTATUS=stopped"},
    };
    for (const auto& c : cases) {
        // A fresh reporter for each case, so each message comes from a reporter with no earlier
        // state.
        ServiceStatusReporter reporter;
        EXPECT_TRUE(reporter.report(c.state));
        EXPECT_EQ(listener.next(), c.message);
    }
}

TEST_F(ServiceStatusTest, StatusTextChangesOnlyTheTextAndInterrogateRepeatsBoth)
{
    // With nothing reported yet, there is nothing to repeat.
    EXPECT_FALSE(status.reportAgain()); // nothing reported yet
    ASSERT_TRUE(status.report(ServiceState::Running));
    EXPECT_EQ(listener.next(), "READY=1\nSTATUS=running");
    EXPECT_TRUE(status.reportAgain());
    EXPECT_EQ(listener.next(), "READY=1\nSTATUS=running");

    EXPECT_TRUE(status.setStatusText("PBX present, logged in, 37 tickets"));
    EXPECT_EQ(listener.next(), "STATUS=PBX present, logged in, 37 tickets");
    EXPECT_TRUE(status.reportAgain());
    EXPECT_EQ(listener.next(), "READY=1\nSTATUS=PBX present, logged in, 37 tickets");

    // A state report sets its own text again.
    ASSERT_TRUE(status.report(ServiceState::Stopped));
    EXPECT_EQ(listener.next(), "STOPPING=1\nSTATUS=stopped");
}

TEST_F(ServiceStatusTest, TextCannotInjectAssignmentsAndIsBounded)
{
    // Newline, carriage return and tab each become a space, so the text cannot add a line of its
    // own such as READY=1.
    EXPECT_TRUE(status.setStatusText("ok\nREADY=1\rX\tY"));
    EXPECT_EQ(listener.next(), "STATUS=ok READY=1 X Y");
    EXPECT_TRUE(status.setStatusText(std::string(5000, 'a')));
    EXPECT_EQ(listener.next(), "STATUS=" + std::string(ServiceStatusReporter::kMaxStatusText, 'a'));
}

TEST_F(ServiceStatusTest, StoppedIsFinal)
{
    ASSERT_TRUE(status.report(ServiceState::StartPending));
    ASSERT_TRUE(status.report(ServiceState::Stopped));
    ASSERT_TRUE(listener.next());
    ASSERT_TRUE(listener.next());
    // After Stopped, a new state or new text is refused and nothing reaches the socket, yet
    // reportAgain still resends the stopped message.
    EXPECT_FALSE(status.report(ServiceState::Running));
    EXPECT_FALSE(status.setStatusText("PBX present"));
    EXPECT_EQ(listener.next(100ms), std::nullopt);
    EXPECT_TRUE(status.reportAgain());
    EXPECT_EQ(listener.next(), "STOPPING=1\nSTATUS=stopped");
}

TEST(ServiceStatusWithoutManagerTest, ReportsAreNotDelivered)
{
    ::unsetenv("NOTIFY_SOCKET");
    ServiceStatusReporter status;
    EXPECT_FALSE(status.report(ServiceState::Running));
    EXPECT_FALSE(status.setStatusText("x"));
}

} // namespace
