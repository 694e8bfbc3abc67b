// The info screen: the product, its maker and where to reach them.
#include "panel/info.h"

#include "platform/console.h"

namespace vx {

int info() {
    clrscr();
    printf("\n\n\n\t\t\tVELLOX\n");
    printf("\n\t\t\tTARVONIC\n");
    printf("\t\t\t418 Gantry Hollow Road\n");
    printf("\t\t\tMerrowfield, NV 89990\n");
    printf("\t\t\tTel. (555) 555-0147\n");
    int c = getch();
    // A key without a character code leaves its scan code for the next read;
    // take it here so the menu does not see it as a key of its own.
    if (c == 0) getch();
    return c;
}

}  // namespace vx
