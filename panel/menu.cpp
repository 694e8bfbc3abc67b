// SPDX-License-Identifier: GPL-3.0-or-later
// The main menu: the program's entry and its loop at top level. Each pass
// draws the menu with the current settings and acts on one key.
#include "panel/menu.h"

#include "config/config.h"
#include "display/dvm.h"
#include "display/scope.h"
#include "link/lookup.h"
#include "link/setup.h"
#include "panel/info.h"
#include "platform/console/console.h"
#include "platform/console/keys.h"
#include "platform/process/exit.h"
#include "settings/settings.h"

namespace vx {

namespace {

// F2: (smode, channels) through its six states, channels first.
void stepmode() {
    channels = (channels + 1) & 1;
    if (channels == 0) smode++;
    if (smode > 2) smode = 0;
}

void asklevel() {
    printf("Enter trigger level in volts :");
    scanf("%f", &triglevel);
}

void askperiod() {
    printf("enter acqusition period in uS (25 - 267) :");
    scanf("%d", &period);
    // The unit takes 20 us at the fastest, whatever the prompt says.
    if (period < 20 || period > 267) period = 100;
    acqrate = static_cast<float>(1000000.0 / period);
    configvellox(267 - period);
}

}  // namespace

void menupass() {
    clrscr();
    printf("\n\t\t\tTARVONIC VELLOX II Rev 1.0\n\n");
    printf("\t\t\t(C) 1994 Tarvonic Instruments, Vellox team\n");
    printf("\t\t\tAll rights reserved\n\n");
    printf("\t\t\tF1  - DVM mode\n");
    printf("\t\t\tF2  - SCOPE mode : %s  Channels %d\n",
           smode == 0   ? "CONTINOUS"
           : smode == 1 ? "SINGLE"
                        : "NORM",
           channels + 1);
    printf("\t\t\tF3  - TRIGGER level : %5.2f\n", static_cast<double>(triglevel));
    printf("\t\t\tF4  - TRIGGER slope : %s\n", trigslope != 0 ? "+" : "-");
    printf("\t\t\tF5  - TRIGGER position : %d/8\n", trigpos);
    printf("\t\t\tF6  - ACQUISITION period : %3d uS  Frequency %5.2f KHz\n", period,
           static_cast<double>(acqrate) * 0.001);
    printf("\t\t\tF7  - ACQUIRE\n");
    printf("\t\t\tF8  - CONFIGURE\n");
    printf("\t\t\tF9  - INFO\n");
    printf("\t\t\tF10 - exit\n");

    switch (bioskey(0)) {
    case kf1: dvm(); break;
    case kf2: stepmode(); break;
    case kf3: asklevel(); break;
    case kf4: trigslope = (trigslope + 1) & 1; break;
    case kf5: trigpos = (trigpos + 1) & 7; break;
    case kf6: askperiod(); break;
    case kf7: scope(); break;
    case kf8: configure(); break;
    case kf9: info(); break;
    case kf10: exit(0);
    default: break;  // any other key only redraws
    }
}

void main() {
    makelookup();
    rdconfig();
    for (;;) menupass();
}

}  // namespace vx
