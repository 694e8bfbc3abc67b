// The process entry: start the platform from the environment, then hand over
// to the menu, which never returns.
#include "panel/menu.h"
#include "platform/start/start.h"

int main() {
    if (int status = vx::platformstart(); status != 0) return status;
    vx::main();
}
