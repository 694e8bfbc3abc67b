// The scripted console: the tests' keyboard and their view of the screen.
#include "tests/support/scripted.h"

#include "platform/console/keyboard.h"
#include "platform/console/screen.h"
#include "platform/process/exit.h"
#include "platform/console/keys.h"

namespace vx {

namespace {

// Nothing but the script can deliver a key: a wait on an empty script ends
// the test's run of the program instead of hanging it.
[[noreturn]] void nokeys() { throw outofkeys{}; }

[[noreturn]] void throwexit(int status) { throw exitcall{status}; }

const keysource script = {nullptr, nullptr, nokeys};

}  // namespace

void usescripted() {
    setkeysource(&script);
    setexitoverride(throwexit);
    scrclear();
    keyreset();
}

void pushkey(int biosvalue) { keypushat(0, biosvalue); }

void pushkeys(std::initializer_list<int> values) {
    for (int v : values) keypushat(0, v);
}

void pushtext(const char* text) {
    for (const char* p = text; *p != '\0'; ++p) {
        keypushat(0, *p == '\n' ? 0x1c0d : keymapchar(static_cast<unsigned char>(*p)));
    }
}

void pushkeyat(uint64_t atus, int biosvalue) { keypushat(atus, biosvalue); }

int keysleft() { return keycount(); }

std::string screenrow(int r) {
    if (r < 0 || r >= scrrows) return std::string(scrcols, ' ');
    return std::string(scrline(r), scrcols);
}

std::string screentext() {
    std::string all;
    for (int r = 0; r < scrrows; ++r) {
        all += screenrow(r);
        if (r + 1 < scrrows) all += '\n';
    }
    return all;
}

int cursorrow() { return scrrow(); }
int cursorcol() { return scrcol(); }

}  // namespace vx
