// SPDX-License-Identifier: GPL-3.0-or-later
// The presenter table: the devices' rows in order.
#include "platform/start/presenters.h"

#include "platform/graphics/present.h"
#include "platform/terminal/picture/braille.h"
#include "platform/terminal/picture/sixel.h"
#include "platform/window/windowpresent.h"

namespace vx {

void presentersetup() {
    addpresenter(&windowpresenter);
    addpresenter(&sixelpresenter);
    addpresenter(&braillepresenter);
}

}  // namespace vx
