// SPDX-License-Identifier: GPL-3.0-or-later
// The info screen: the product, its maker and where to reach them.
#include "panel/info.h"

#include "platform/console/console.h"

namespace vx {

int info() {
    clrscr();
    printf("\n\n\n\t\t\tVELLOX\n");
    printf("\n\t\t\tTARVONIC\n");
    printf("\t\t\t418 Gantry Hollow Road\n");
    printf("\t\t\tMerrowfield, NV 89990\n");
    printf("\t\t\tTel. (555) 555-0147\n");
    // The whole key: a function key's scan code is not left for the menu.
    return getkey();
}

}  // namespace vx
