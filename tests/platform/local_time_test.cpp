#include "platform/local_time.h"

#include <clocale>
#include <cstdlib>
#include <ctime>
#include <gtest/gtest.h>
#include <string>

namespace {

class LocalTimeTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        ::setenv("TZ", "UTC", 1);
        ::tzset();
    }
};

TEST_F(LocalTimeTest, TraceStampIsTwentyFourEnglishCharactersWithZeroPaddedDay)
{
    // Tuesday 9 December 2008, 18:31:02 UTC.
    EXPECT_EQ(kelm::platform::traceTimeStamp(1228847462), "Tue Dec 09 18:31:02 2008");
    EXPECT_EQ(kelm::platform::traceTimeStamp(1228847462).size(), 24u);
}

TEST_F(LocalTimeTest, NamesStayEnglishUnderAnotherLocale)
{
    // scripts/install-deps.sh generates the locale. Without it the test cannot tell a stamp that
    // follows the locale from one that does not, so it fails rather than fall back.
    ASSERT_NE(std::setlocale(LC_ALL, "de_DE.UTF-8"), nullptr)
        << "locale de_DE.UTF-8 missing: run scripts/install-deps.sh";
    struct Restore {
        ~Restore() { std::setlocale(LC_ALL, "C"); }
    } restore;
    const std::time_t t = 1228847462; // Tuesday 9 December 2008, 18:31:02 UTC
    std::tm tm{};
    ASSERT_NE(::gmtime_r(&t, &tm), nullptr);
    char names[64];
    ASSERT_NE(std::strftime(names, sizeof names, "%a %b", &tm), 0u);
    ASSERT_NE(std::string(names), "Tue Dec") << "the locale names the day and month as C does";

    EXPECT_EQ(kelm::platform::traceTimeStamp(t), "Tue Dec 09 18:31:02 2008");
}

TEST_F(LocalTimeTest, BackupNameParts)
{
    // 5 March 2009, 14:07:09 UTC.
    EXPECT_EQ(kelm::platform::formatLocalTime(1236262029, "%Y%m%d").value(), "20090305");
    EXPECT_EQ(kelm::platform::formatLocalTime(1236262029, "%H%M%S").value(), "140709");
}

} // namespace
