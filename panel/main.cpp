// SPDX-License-Identifier: GPL-3.0-or-later
// The process entry. With no arguments: start the platform from the
// environment, then hand over to the menu, which never returns. With
// arguments: the command line, on the platform without a terminal.
#include "cli/cli.h"
#include "panel/menu.h"
#include "platform/start/start.h"

int main(int argc, char** argv) {
    if (argc > 1) {
        if (int status = vx::cliargs(argc, argv); status >= 0) return status;
        if (int status = vx::platformstartcommand(); status != 0) return status;
        vx::platformendcommand(vx::clirun());
    }
    if (int status = vx::platformstart(); status != 0) return status;
    vx::main();
}
