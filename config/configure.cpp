// SPDX-License-Identifier: GPL-3.0-or-later
// The set-up dialog of F8: the printer port and the three colours, in force
// as soon as each is chosen, then written to "VELLOXII.CFG".
#include <cerrno>

#include "config/config.h"
#include "platform/console/console.h"
#include "platform/files/textfile.h"
#include "settings/settings.h"

namespace vx {

namespace {

// The message on a cleared screen, with the reason below it (a full disk and
// a read-only directory call for different remedies), then one key.
void failed(const char* message, int err) {
    clrscr();
    printf("%s", message);
    printf("VELLOXII.CFG: %s\n", textfilewhy(err));
    getkey();
}

}  // namespace

void configure() {
    printf("Select port LPT1 or LPT2 (1/2) :");
    int c;
    do {
        c = getkey();
    } while (c != '1' && c != '2');
    dataport = c == '1' ? 0x378 : 0x278;
    setstatusport();

    printf("\nSelect channel 1 color (1-15) :");
    scanf("%d", &ch1color);
    printf("Select channel 2 color (1-15) :");
    scanf("%d", &ch2color);
    printf("Select grid color (1-15) :");
    scanf("%d", &gridcolor);

    textfile* f = textfilecreate("VELLOXII.CFG");
    if (f == nullptr) {
        failed("CAN NOT OPEN CONFIG FILE - PRESS ANY KEY\n", errno);
        return;
    }
    textfileprintf(f, "%x\n", dataport);
    textfileprintf(f, "%d\n", ch1color);
    textfileprintf(f, "%d\n", ch2color);
    textfileprintf(f, "%d\n", gridcolor);
    // The new file replaces the old one only when all of it reached the
    // disk; otherwise the old file stays as it was and the user is told.
    if (!textfilecommit(f)) {
        failed("CAN NOT WRITE CONFIG FILE - PRESS ANY KEY\n", errno);
        return;
    }
    printf("complete - press any key\n");
    getkey();
}

}  // namespace vx
