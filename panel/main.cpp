// SPDX-License-Identifier: GPL-3.0-or-later
// The process entry. With no arguments: start the platform from the
// environment, then hand over to the menu, which never returns. With
// arguments: the command line, on the platform without a terminal; or
// vellox scope, a screen, on the platform the menu has.
#include "cli/cli.h"
#include "panel/menu.h"
#include "platform/process/exit.h"
#include "platform/start/start.h"

int main(int argc, char** argv) {
    if (argc > 1) {
        if (int status = vx::cliargs(argc, argv); status >= 0) return status;
        // A screen (vellox scope) has the terminal or a window, as the menu.
        if (vx::clionscreen()) {
            if (int status = vx::platformstart(); status != 0) return status;
            vx::exit(vx::clirun());
        }
        if (int status = vx::platformstartcommand(); status != 0) return status;
        vx::platformendcommand(vx::clirun());
    }
    if (int status = vx::platformstart(); status != 0) return status;
    vx::main();
}
