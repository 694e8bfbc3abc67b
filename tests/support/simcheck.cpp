// SPDX-License-Identifier: GPL-3.0-or-later
// Every test that uses the simulated unit runs it strict and fails on any
// departure from the protocol: a listener linked whole into each test binary
// of the base support turns strictness on before each test and reads the
// unit's record after it. A test that departs on purpose checks the record
// itself and clears it (simdepartureclear) before it ends.
#include <gtest/gtest.h>

#include "platform/unit/sim.h"

namespace {

class simcheck : public ::testing::EmptyTestEventListener {
    void OnTestStart(const ::testing::TestInfo&) override {
        vx::simstrictdefault(true);
        vx::simdepartureclear();
    }
    // End events reach the listeners in reverse order, so this runs before
    // the printer's and the failure counts for the test that just ran.
    void OnTestEnd(const ::testing::TestInfo&) override {
        if (vx::simdeparturecount() != 0) {
            ADD_FAILURE() << vx::simdeparturereport();
            for (int i = 1; i < vx::simdeparturecount() && i < vx::simdeparturemax; ++i)
                ADD_FAILURE() << "and at " << vx::simdepartureat(i).us
                              << " us: " << vx::simdepartureat(i).what;
        }
        vx::simdepartureclear();
    }
};

// Installed before main runs, so that every test binary that links it is
// checked without a line of its own.
const bool installed = [] {
    ::testing::UnitTest::GetInstance()->listeners().Append(new simcheck);
    return true;
}();

}  // namespace
