/*
 * Provides fakes and a fixture for code that keeps the service record. A message box records what
 * it would show instead of showing it, and a clock is pinned to one instant. The fixture builds a
 * debug log and a CKelmService over a fresh temporary program directory. SetUp sets the time zone
 * first, so times from the clock format the same on any host.
 */
#pragma once

#include "platform/clock.h"
#include "platform/exclusive_file.h"
#include "platform/message_box.h"
#include "shared/kelm_debug_log.h"
#include "shared/kelm_service.h"
#include "tests/support/file_text.h"
#include "tests/support/temp_dir.h"

#include <filesystem>
#include <functional>
#include <gtest/gtest.h>
#include <memory>
#include <string>
#include <vector>

namespace kelm::testing {

class RecordingMessageBox final : public platform::MessageBox {
public:
    void showError(std::string_view caption, std::string_view text) override
    {
        shown.push_back(std::string(caption) + "|" + std::string(text));
        // The hook runs after the message is recorded, so it already finds this message in shown.
        if (onShow)
            onShow();
    }
    std::vector<std::string> shown;
    std::function<void()> onShow; // runs while the box would wait for the administrator
};

class FixedClock final : public platform::Clock {
public:
    std::time_t now() const override { return t; }
    // A fixed instant, so every timestamp the log writes is the same on each run.
    std::time_t t = 1228847462; // Tue Dec 09 18:31:02 2008 UTC
};

// A fresh program directory with one service record and its trace log in it.
class RecordFixture : public ::testing::Test {
protected:
    void SetUp() override
    {
        ::setenv("TZ", "UTC", 1);
        ::tzset();
        temp = std::make_unique<kelm::test::TempDir>();
        dir = temp->path();
        // programDir ends in '/', so path() joins file names by plain concatenation.
        programDir = dir.string() + "/";
        log = std::make_unique<CKelmDebugLog>(programDir, clock);
        record = std::make_unique<CKelmService>(programDir, *log, messages);
    }

    std::string path(const std::string& name) const { return programDir + name; }
    void writeFile(const std::string& name, const std::string& content) const
    {
        kelm::test::writeFile(path(name), content);
    }
    std::string readFile(const std::string& name) const { return kelm::test::readFile(path(name)); }

    // Members are destroyed in reverse order: record, then log, then messages and clock, and the
    // temporary directory last, after everything built over it.
    std::unique_ptr<kelm::test::TempDir> temp;
    std::filesystem::path dir;
    std::string programDir;
    FixedClock clock;
    RecordingMessageBox messages;
    std::unique_ptr<CKelmDebugLog> log;
    std::unique_ptr<CKelmService> record;
};

} // namespace kelm::testing
