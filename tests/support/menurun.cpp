// SPDX-License-Identifier: GPL-3.0-or-later
#include "tests/support/menurun.h"

#include <gtest/gtest.h>

#include "panel/menu.h"
#include "tests/support/scripted.h"

namespace vxtest {

void menurun(int most) {
    for (int pass = 0; pass < most; pass++) {
        try {
            vx::menupass();
        } catch (const vx::outofkeys&) {
            return;
        }
    }
    FAIL() << "the menu kept running without keys";
}

}  // namespace vxtest
