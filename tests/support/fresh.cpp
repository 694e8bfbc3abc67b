// SPDX-License-Identifier: GPL-3.0-or-later
#include "tests/support/fresh.h"

#include "platform/process/fresh.h"
#include "tests/support/scripted.h"

namespace vxtest {

void fresh() {
    vx::freshstart();
    vx::usescripted();
}

}  // namespace vxtest
