// SPDX-License-Identifier: GPL-3.0-or-later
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
    int paste;  // the paste it belongs to (1, 2, ...), 0 for a typed key
};
// The keys of the script not yet in the console's queue. The queue holds 15
// keys at most, so a script types ahead only as far as the queue has room,
// as a user who waits for the program would.
std::deque<typed> script;
int pastes = 0;

// Moves the script's keys into the queue as far as it has room. A paste
// comes only at a look for keys (polling) once every key before it has been
// read, all of it at once, as a terminal hands over a paste; what the queue
// has no room for is lost.
void feedscript(bool polling) {
    while (!script.empty()) {
        const typed& t = script.front();
        if (t.paste != 0) {
            if (!polling || keycount() > 0) return;
            const int paste = t.paste;
            while (!script.empty() && script.front().paste == paste) {
                keypushat(script.front().atus, script.front().value);
                script.pop_front();
            }
            continue;
        }
        if (!keypushat(t.atus, t.value)) return;
        script.pop_front();
    }
}

void typeahead() { feedscript(true); }

// Nothing but the script can deliver a key: a wait on an empty script ends
// the test's run of the program instead of hanging it.
[[noreturn]] void nokeys() { throw outofkeys{}; }

[[noreturn]] void throwexit(int status) { throw exitcall{status}; }

const keysource scriptsource = {typeahead, nullptr, nokeys};

int textkey(char c) { return c == '\n' ? 0x1c0d : keymapchar(static_cast<unsigned char>(c)); }

void add(uint64_t atus, int value) {
    script.push_back({atus, value, 0});
    feedscript(false);
}

}  // namespace

void usescripted() {
    setkeysource(&scriptsource);
    setexitoverride(throwexit);
    scrclear();
    keyreset();
    script.clear();
    pastes = 0;
}

void pushkey(int biosvalue) { add(0, biosvalue); }

void pushkeys(std::initializer_list<int> values) {
    for (int v : values) add(0, v);
}

void pushtext(const char* text) {
    for (const char* p = text; *p != '\0'; ++p) add(0, textkey(*p));
}

void pastetext(const char* text) {
    ++pastes;
    for (const char* p = text; *p != '\0'; ++p) script.push_back({0, textkey(*p), pastes});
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

int cursorrow() { return scrcursorrow(); }
int cursorcol() { return scrcursorcol(); }

}  // namespace vx
