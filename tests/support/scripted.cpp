// The scripted console: the tests' keyboard and their view of the screen.
#include "tests/support/scripted.h"

#include <deque>

#include "platform/console/keyboard.h"
#include "platform/console/keys.h"
#include "platform/console/screen.h"
#include "platform/process/exit.h"

namespace vx {

namespace {

struct typed {
    uint64_t atus;
    int value;
};
// The keys of the script not yet in the console's queue. The queue holds 15
// keys at most, so a script types ahead only as far as the queue has room,
// as a user who waits for the program would.
std::deque<typed> script;

void typeahead() {
    while (!script.empty() && keypushat(script.front().atus, script.front().value))
        script.pop_front();
}

// Nothing but the script can deliver a key: a wait on an empty script ends
// the test's run of the program instead of hanging it.
[[noreturn]] void nokeys() { throw outofkeys{}; }

[[noreturn]] void throwexit(int status) { throw exitcall{status}; }

const keysource scriptsource = {typeahead, nullptr, nokeys};

void add(uint64_t atus, int value) {
    script.push_back({atus, value});
    typeahead();
}

}  // namespace

void usescripted() {
    setkeysource(&scriptsource);
    setexitoverride(throwexit);
    scrclear();
    keyreset();
    script.clear();
}

void pushkey(int biosvalue) { add(0, biosvalue); }

void pushkeys(std::initializer_list<int> values) {
    for (int v : values) add(0, v);
}

void pushtext(const char* text) {
    for (const char* p = text; *p != '\0'; ++p) {
        add(0, *p == '\n' ? 0x1c0d : keymapchar(static_cast<unsigned char>(*p)));
    }
}

void pushkeyat(uint64_t atus, int biosvalue) { add(atus, biosvalue); }

int keysleft() { return keycount() + static_cast<int>(script.size()); }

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
