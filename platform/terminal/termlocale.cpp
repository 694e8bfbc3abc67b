// SPDX-License-Identifier: GPL-3.0-or-later
// The terminal's character type: the environment's locale, or C.UTF-8 when
// the environment asks for UTF-8 in a locale the system does not have.
#include "platform/terminal/termlocale.h"

#include <cctype>
#include <clocale>
#include <cstdlib>
#include <string>

#include "platform/files/quote.h"
#include "platform/process/fresh.h"

namespace vx {

namespace {

std::string note;

bool setctype(const char* name) { return std::setlocale(LC_CTYPE, name) != nullptr; }

const char* getvar(const char* name) { return std::getenv(name); }

// Whether a locale's name asks for UTF-8 ("en_US.UTF-8", "UTF-8",
// "de_DE.utf8"), whatever the case.
bool namesutf8(const char* name) {
    std::string plain;
    for (const char* p = name; *p != 0; ++p)
        if (*p != '-') plain += char(std::tolower(static_cast<unsigned char>(*p)));
    return plain.find("utf8") != std::string::npos;
}

}  // namespace

std::string choosectype(bool (*set)(const char* name), const char* (*env)(const char* name)) {
    if (set("")) return "";
    // The variable that decides LC_CTYPE, as the C library reads them.
    const char* var = nullptr;
    const char* value = nullptr;
    for (const char* v : {"LC_ALL", "LC_CTYPE", "LANG"}) {
        const char* s = env(v);
        if (s != nullptr && s[0] != 0) {
            var = v;
            value = s;
            break;
        }
    }
    // A locale the system lacks that asks for nothing in particular stays
    // the C locale, as before.
    if (value == nullptr || !namesutf8(value)) return "";
    if (set("C.UTF-8")) return "";
    return std::string(var) + "=" + shownword(value) +
           " asks for UTF-8, but neither that locale nor C.UTF-8 is on this system: the "
           "terminal's picture was drawn in plain characters, not braille";
}

void termsetlocale() { note = choosectype(setctype, getvar); }

const char* termlocalenote() { return note.empty() ? nullptr : note.c_str(); }

namespace {

// Nothing to say before the terminal starts again.
void resettermlocale() { note.clear(); }

[[maybe_unused]] const bool fresh = onfresh(freshstage::platform, "termlocale", resettermlocale);

}  // namespace

}  // namespace vx
