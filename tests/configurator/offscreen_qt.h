#pragma once

// One QApplication on the offscreen platform for the whole test program, made before the first
// test and gone after the last.

#include <QApplication>
#include <QByteArray>
#include <gtest/gtest.h>

#include <memory>

namespace kelm::test {

class OffscreenQt final : public ::testing::Environment {
public:
    void SetUp() override
    {
        qputenv("QT_QPA_PLATFORM", "offscreen");
        static int argc = 1;
        static char name[] = "tallyconf";
        static char* argv[] = {name, nullptr};
        app_ = std::make_unique<QApplication>(argc, argv);
    }
    void TearDown() override { app_.reset(); }

private:
    std::unique_ptr<QApplication> app_;
};

} // namespace kelm::test
