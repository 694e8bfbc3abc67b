// SPDX-License-Identifier: GPL-3.0-or-later
#include "tests/support/graphtest.h"

#include "platform/graphics/graph.h"
#include "tests/support/fresh.h"

namespace vxtest {

void opengraph() {
    int gd = 9, gm = 2;
    vx::initgraph(&gd, &gm, "");
    ASSERT_EQ(vx::graphresult(), 0) << vx::grapherrormsg(vx::graphresult());
}

void graphtest::SetUp() {
    fresh();
    opengraph();
}

void graphtest::TearDown() { vx::resetgraph(); }

}  // namespace vxtest
