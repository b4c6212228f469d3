#pragma once

#include "platform/clock.h"
#include "platform/exclusive_file.h"
#include "platform/journal.h"
#include "shared/configuration/settings.h"

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace kelm {

// Levels of a trace line; a category's threshold admits every level up to and including itself.
inline constexpr std::uint8_t kLevelError = 1;
inline constexpr std::uint8_t kLevelWarning = 2;
inline constexpr std::uint8_t kLevelInfo = 3;
inline constexpr std::uint8_t kLevelDebug = 4;

// Categories of a trace line, each with its own threshold.
inline constexpr int kCategoryDebug = 0;
inline constexpr int kCategoryZeb = 1;
inline constexpr int kCategoryCalllog = 2;
inline constexpr int kCategoryNetwork = 3;

// The trace log: one text file in the program directory, one line per event, opened for each line
// so that both programs can append to it. One per process; it has no lock of its own. Created for
// root and its group; a symbolic link under its name is never followed.
// Every ERROR and WARNING line also goes to the journal, whatever the thresholds say and also when
// the file cannot be written, with its category in the field KELM_CATEGORY.
class CKelmDebugLog {
public:
    explicit CKelmDebugLog(std::string programDirectory, const platform::Clock& clock = platform::systemClock(),
                           platform::Journal& journal = platform::systemJournal());

    void WriteLog(std::uint8_t level, int category, std::string_view message);
    // Takes the size counter from the existing file.
    void OpenLog();
    // Rotates the file into its one backup once the size counter has reached the maximum.
    void FileBackup();

    std::string logPath() const;
    std::string backupPath() const;
    std::uint32_t sizeCounter() const { return sizeCounter_; }

    // One set per process: each load of KELM.conf hands the log its part of the settings.
    TraceSettings settings;

private:
    std::optional<platform::ExclusiveFile> openFile();

    std::string programDirectory_;
    const platform::Clock& clock_;
    platform::Journal& journal_;
    std::uint32_t sizeCounter_ = 0;
    bool rotationFailing_ = false;
    bool linkReported_ = false; // the link under the file's name has been reported
};

} // namespace kelm
