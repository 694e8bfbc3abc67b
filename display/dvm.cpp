// SPDX-License-Identifier: GPL-3.0-or-later
// The digital voltmeter: both inputs by single conversions, one line
// rewritten in place, until Esc. A pass whose conversions the unit did not
// answer says so after the voltage.
#include "display/dvm.h"

#include "link/convert.h"
#include "link/setup.h"
#include "platform/console/console.h"

namespace vx {

float dvmvolts(int con, int ad) {
    // Code 0x00 shows 2.4 V in the Range field, so it takes the 2.4 V
    // factor too rather than leaving the voltage of some earlier pass (or
    // none) on the line.
    if (con == 0x30) return (float)((ad - 127) * 0.09375);
    if (con == 0x10) return (float)((ad - 127) * 0.046875);
    return (float)((ad - 127) * 0.01875);
}

void dvm() {
    int con;
    int ad;
    int ad1;
    float val;
    // Whether the line ends in the word that the unit did not answer.
    bool told = false;

    clrscr();
    printf("TARVONIC VELLOX\n");
    printf("Digital Voltmeter Mode\n\n");
    for (;;) {
        con = getconfig();
        ad = getad0();
        bool answered = adanswered;
        ad1 = getad1();
        answered = answered && adanswered;
        con = con & 0x30;
        val = dvmvolts(con, ad);
        if (answered && !told) {
            printf("Ch 2 %02x  Ch 1 Range %5.2f  A/D reading %02x  Voltage %6.2f\r", ad1,
                   (double)fullscale(con), ad, (double)val);
        } else {
            // A reading the unit did not give is still shown as the port
            // left it, but marked, until a pass that the unit answers
            // clears the word again.
            printf("Ch 2 %02x  Ch 1 Range %5.2f  A/D reading %02x  Voltage %6.2f", ad1,
                   (double)fullscale(con), ad, (double)val);
            printf(answered ? "           \r" : "  NO ANSWER\r");
            told = !answered;
        }
        if (kbhit()) {
            if (getch() == 27) return;
        }
    }
}

}  // namespace vx
