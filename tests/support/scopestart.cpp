#include "tests/support/scopestart.h"

#include <gtest/gtest.h>

#include <string>

#include "display/scope.h"
#include "link/capture.h"
#include "link/lookup.h"
#include "panel/settings.h"
#include "platform/graphics/graph.h"
#include "tests/support/scripted.h"

namespace vxtest {

void scopestart() {
    vx::usescripted();
    vx::resetsettings();
    vx::resetcapture();
    vx::resetscope();
    vx::makelookup();
    std::string err;
    ASSERT_TRUE(vx::displaysetup("none", nullptr, &err)) << err;
    vx::graphreset();
}

}  // namespace vxtest
