// SPDX-License-Identifier: GPL-3.0-or-later
// The terminal's character type: the environment's locale when the system
// has it; C.UTF-8 when the environment asks for UTF-8 in a locale the
// system lacks; a note to tell when even C.UTF-8 is missing.
#include "platform/terminal/termlocale.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

namespace {

// The system as a case has it: the locales it knows, the environment, and
// the names asked for, in order.
struct fakesystem {
    std::vector<std::string> known;
    const char* lcall;
    const char* lcctype;
    const char* lang;
    std::vector<std::string> asked;
};
fakesystem* sys = nullptr;

bool fakeset(const char* name) {
    sys->asked.push_back(name);
    std::string want = name;
    if (want.empty()) {
        // The environment's choice, as the C library makes it.
        for (const char* v : {sys->lcall, sys->lcctype, sys->lang})
            if (v != nullptr && v[0] != 0) {
                want = v;
                break;
            }
        if (want.empty()) return true;  // the C locale
    }
    for (const auto& k : sys->known)
        if (k == want) return true;
    return false;
}

const char* fakeenv(const char* name) {
    if (std::strcmp(name, "LC_ALL") == 0) return sys->lcall;
    if (std::strcmp(name, "LC_CTYPE") == 0) return sys->lcctype;
    if (std::strcmp(name, "LANG") == 0) return sys->lang;
    return nullptr;
}

TEST(TermLocale, UnknownUtf8LocaleFallsBackToCUtf8) {
    const std::vector<std::string> debian = {"C.UTF-8", "en_US.UTF-8"};
    const std::vector<std::string> bare = {};
    struct localecase {
        const char* what;
        const std::vector<std::string>* known;
        const char *lcall, *lcctype, *lang;
        const char* asked;  // the names tried, split by '|'
        const char* note;   // a part of the note, or "" for none
    };
    const localecase cases[] = {
        {"a Mac's LC_CTYPE over ssh", &debian, nullptr, "UTF-8", nullptr, "|C.UTF-8", ""},
        {"a locale the system has", &debian, nullptr, nullptr, "en_US.UTF-8", "", ""},
        {"nothing set: the C locale", &debian, nullptr, nullptr, nullptr, "", ""},
        {"LC_ALL wins over LC_CTYPE", &debian, "xx_YY.utf8", "en_US.UTF-8", nullptr, "|C.UTF-8",
         ""},
        {"an empty LC_ALL does not count", &debian, "", "de_DE.utf-8", nullptr, "|C.UTF-8", ""},
        {"another charset stays C", &debian, nullptr, "fr_FR.ISO-8859-1", nullptr, "", ""},
        {"not even C.UTF-8", &bare, nullptr, "UTF-8", nullptr, "|C.UTF-8",
         "LC_CTYPE=UTF-8 asks for UTF-8, but neither that locale nor C.UTF-8"},
        {"the word is escaped", &bare, nullptr, nullptr, "\033]2;x\a.UTF-8", "|C.UTF-8",
         "LANG=\\x1b]2;x\\x07.UTF-8 asks"},
    };
    for (const auto& c : cases) {
        fakesystem s{*c.known, c.lcall, c.lcctype, c.lang, {}};
        sys = &s;
        std::string note = vx::choosectype(fakeset, fakeenv);
        std::string asked;
        for (size_t i = 0; i < s.asked.size(); ++i) asked += (i ? "|" : "") + s.asked[i];
        EXPECT_EQ(asked, c.asked) << c.what;
        if (c.note[0] == 0) EXPECT_EQ(note, "") << c.what;
        else EXPECT_NE(note.find(c.note), std::string::npos) << c.what << ": " << note;
        sys = nullptr;
    }
}

}  // namespace
