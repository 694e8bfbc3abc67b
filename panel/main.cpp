// SPDX-License-Identifier: GPL-3.0-or-later
// The process entry. With no arguments: start the platform from the
// environment, then hand over to the menu, which never returns. With
// arguments: the command line, on the platform without a terminal; or the
// live scope, a screen, on the platform the menu has.
#include <cstdio>
#include <cstring>

#include "cli/cli.h"
#include "live/live.h"
#include "panel/menu.h"
#include "platform/process/exit.h"
#include "platform/start/start.h"

int main(int argc, char** argv) {
    if (argc > 1 && std::strcmp(argv[1], "scope") == 0) {
        for (int i = 2; i < argc; ++i) {
            if (std::strcmp(argv[i], "--fresh") == 0) {
                vx::liveasked.fresh = true;
                continue;
            }
            std::fprintf(stderr, "vellox: scope: unknown option \"%s\"\n", argv[i]);
            return 2;
        }
        if (int status = vx::platformstart(); status != 0) return status;
        vx::exit(vx::live());
    }
    if (argc > 1) {
        if (int status = vx::cliargs(argc, argv); status >= 0) return status;
        if (int status = vx::platformstartcommand(); status != 0) return status;
        vx::platformendcommand(vx::clirun());
    }
    if (int status = vx::platformstart(); status != 0) return status;
    vx::main();
}
