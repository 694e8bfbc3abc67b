// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// The tests that draw into the frame: the graphics opened on a fresh start
// as the scope opens them (driver 9, VGA; mode 2, 640 x 480), and closed
// again after each case.
#include <gtest/gtest.h>

namespace vxtest {

// Opens the graphics; a fatal failure of the test when they did not open
// (call it through ASSERT_NO_FATAL_FAILURE outside a fixture's SetUp).
void opengraph();

// The fixture: fresh(), then opengraph(); resetgraph() after the case.
class graphtest : public ::testing::Test {
protected:
    void SetUp() override;
    void TearDown() override;
};

}  // namespace vxtest
