// SPDX-License-Identifier: GPL-3.0-or-later
// The configuration file and the set-up dialog, each test in a fresh
// directory of its own: what the reader makes of the file's lines, what the
// dialog writes, and what happens when the file cannot be written.
#include "config/config.h"

#include <gtest/gtest.h>
#include <sys/inotify.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "panel/menu.h"
#include "platform/console/keys.h"
#include "platform/files/textfile.h"
#include "settings/settings.h"
#include "tests/support/fresh.h"
#include "tests/support/scripted.h"
#include "tests/support/workdir.h"

namespace {

const char* cfg = "VELLOXII.CFG";

std::string row(const std::string& text) {
    std::string r = text;
    r.resize(80, ' ');
    return r;
}

class Config : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_NO_FATAL_FAILURE(dir.enter("vellox-config"));
        vxtest::fresh();
        vx::textfilefailat(vx::safestep::none);
    }
    void TearDown() override {
        vx::textfilefailat(vx::safestep::none);
        dir.clear();
        dir.leave();
    }

    static void write(const std::string& text) { vxtest::writefile(cfg, text); }
    static std::string contents() { return vxtest::readfile(cfg); }
    // Every name in the test's directory.
    std::vector<std::string> files() const { return dir.names(); }
    static void dialog(const char* typed) {
        vx::pushtext(typed);
        try {
            vx::configure();
        } catch (const vx::outofkeys&) {
            ADD_FAILURE() << "the dialog waited for more keys\n" << vx::screentext();
        }
    }

    vxtest::workdir dir;
};

struct settings {
    int16_t dataport, statusport, ch1color, ch2color, gridcolor;
};

void expectsettings(const settings& want) {
    EXPECT_EQ(vx::dataport, want.dataport);
    EXPECT_EQ(vx::statusport, want.statusport);
    EXPECT_EQ(vx::ch1color, want.ch1color);
    EXPECT_EQ(vx::ch2color, want.ch2color);
    EXPECT_EQ(vx::gridcolor, want.gridcolor);
}

// A clean screen, port 0x2BC and colours 1, 2, 3: the start of a case.
void knownstart() {
    vx::usescripted();
    vx::dataport = 0x2BC;
    vx::statusport = 0x2BD;
    vx::ch1color = 1;
    vx::ch2color = 2;
    vx::gridcolor = 3;
}

const std::string missingmsg = "CAN NOT OPEN CONFIG FILE - USING DEFAULTS - PRESS ANY KEY";

// Every case starts from port 0x2BC and colours 1, 2, 3, so a field that
// keeps its value shows as such.
TEST_F(Config, ReaderTable) {
    using namespace std::string_literals;
    struct {
        const char* name;
        bool exists;
        std::string text;
        settings want;
    } cases[] = {
        {"missing file: default port pair, colours kept", false, "", {0x278, 0x279, 1, 2, 3}},
        {"the dialog's LPT1 file", true, "378\n14\n13\n7\n", {0x378, 0x379, 14, 13, 7}},
        {"lower-case hex", true, "3bc\n14\n13\n7\n", {0x3BC, 0x3BD, 14, 13, 7}},
        {"upper-case hex", true, "3BC\n14\n13\n7\n", {0x3BC, 0x3BD, 14, 13, 7}},
        {"0x prefix", true, "0x378\n14\n13\n7\n", {0x378, 0x379, 14, 13, 7}},
        {"a word behind the number",
         true,
         "378 LPT1\n14 yellow\n13\n7\n",
         {0x378, 0x379, 14, 13, 7}},
        {"white space before the number",
         true,
         " \t278\n  +9\n\t13\n7\n",
         {0x278, 0x279, 9, 13, 7}},
        {"colours 0, 20 and -1 taken as they are",
         true,
         "378\n0\n20\n-1\n",
         {0x378, 0x379, 0, 20, -1}},
        {"no number: fields kept", true, "LPT1\n\nx14\n-\n", {0x2BC, 0x2BD, 1, 2, 3}},
        {"two lines", true, "378\n14\n", {0x378, 0x379, 14, 2, 3}},
        {"empty file", true, "", {0x2BC, 0x2BD, 1, 2, 3}},
        {"no final line break", true, "378\n14\n13\n7", {0x378, 0x379, 14, 13, 7}},
        {"CR LF lines", true, "378\r\n14\r\n13\r\n7\r\n", {0x378, 0x379, 14, 13, 7}},
        {"CR-only lines", true, "378\r14\r13\r7\r", {0x378, 0x379, 14, 13, 7}},
        {"empty CR LF lines keep fields", true, "\r\n\r\n13\r\n7\r\n", {0x2BC, 0x2BD, 1, 13, 7}},
        // 127 characters are line 1; the 128th starts line 2.
        {"a line over 127 characters",
         true,
         "378" + std::string(124, ' ') + "15\n14\n13\n",
         {0x378, 0x379, 15, 14, 13}},
        {"NUL bytes end the number",
         true,
         "37\0"
         "8\n1\0"
         "4\n\0"
         "13\n7\n"s,
         {0x37, 0x38, 1, 2, 7}},
        {"colours beyond 16 bits saturate",
         true,
         "378\n99999\n-99999\n-32768\n",
         {0x378, 0x379, 32767, -32768, -32768}},
        {"7fff: status port wraps", true, "7fff\n", {0x7FFF, -32768, 1, 2, 3}},
        // The port is 16 bits as %x reads it: the bit pattern, not a clamp.
        {"8000: its bit pattern", true, "8000\n", {-32768, -32767, 1, 2, 3}},
        {"ffff: status port wraps to 0", true, "ffff\n", {-1, 0, 1, 2, 3}},
        {"-1: the same port as ffff", true, "-1\n", {-1, 0, 1, 2, 3}},
        {"-ffff: taken modulo 2^16", true, "-ffff\n", {1, 2, 1, 2, 3}},
        {"a port wider than 16 bits saturates", true, "123456\n", {-1, 0, 1, 2, 3}},
        {"0x10000: saturates too", true, "0x10000\n", {-1, 0, 1, 2, 3}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        knownstart();
        unlink(cfg);
        if (c.exists) write(c.text);
        if (!c.exists) vx::pushkey(0x1071);  // the key the message waits for
        vx::rdconfig();
        expectsettings(c.want);
        EXPECT_EQ(vx::keysleft(), 0);
        EXPECT_EQ(vx::screenrow(0), row(c.exists ? "" : missingmsg));
    }
}

TEST_F(Config, ReaderRefusesWhatIsNotAFile) {
    // A directory or a FIFO in the file's place counts as no file: the
    // reader neither reads garbage nor waits for a writer.
    ASSERT_EQ(mkdir(cfg, 0755), 0);
    vx::pushkey(' ');
    vx::rdconfig();
    EXPECT_EQ(vx::screenrow(0), row(missingmsg));
    ASSERT_EQ(rmdir(cfg), 0);

    ASSERT_EQ(mkfifo(cfg, 0644), 0);
    vx::usescripted();
    vx::pushkey(' ');
    vx::rdconfig();
    EXPECT_EQ(vx::screenrow(0), row(missingmsg));
    EXPECT_EQ(vx::dataport, 0x278);
}

TEST_F(Config, ReaderTakesFirstCharactersOfAHugeLine) {
    write("3bc" + std::string(10 * 1024 * 1024, '7') + "\n5\n");
    vx::rdconfig();
    // The saturation holds the digits run (at ffff for the port, 32767 for a
    // colour); the following pieces of the same line are the colour lines
    // and start with 7s as well.
    expectsettings({-1, 0, 32767, 32767, 32767});
}

TEST_F(Config, DialogWritesTheFourLines) {
    vx::pushkeys({0x1E61 /* a */, 0x0F09 /* Tab */, vx::kf1, 0x3100 /* Alt+N */, 0x1C0D});
    dialog("114\n13\n7\n ");
    EXPECT_EQ(contents(), "378\n14\n13\n7\n");
    expectsettings({0x378, 0x379, 14, 13, 7});
    // The keys before 1 showed nothing; each prompt sits on the row after
    // the previous entry's echo.
    EXPECT_EQ(vx::screenrow(0), row("Select port LPT1 or LPT2 (1/2) :"));
    EXPECT_EQ(vx::screenrow(1), row("Select channel 1 color (1-15) :14"));
    EXPECT_EQ(vx::screenrow(2), row("Select channel 2 color (1-15) :13"));
    EXPECT_EQ(vx::screenrow(3), row("Select grid color (1-15) :7"));
    EXPECT_EQ(vx::screenrow(4), row("complete - press any key"));
    EXPECT_EQ(vx::keysleft(), 0);
    EXPECT_EQ(files(), std::vector<std::string>{cfg});
}

TEST_F(Config, DialogEntriesAndTheirRoundTrip) {
    struct {
        const char* typed;
        const char* file;
        settings want;
    } cases[] = {
        {"2-1\n0\n20\n ", "278\n-1\n0\n20\n", {0x278, 0x279, -1, 0, 20}},
        {"1-32768\n99999\nabc\n ", "378\n-32768\n32767\n3\n", {0x378, 0x379, -32768, 32767, 3}},
        {"2+7\n  5\nred\n ", "278\n7\n5\n3\n", {0x278, 0x279, 7, 5, 3}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.typed);
        knownstart();
        dialog(c.typed);
        EXPECT_EQ(contents(), c.file);
        expectsettings(c.want);
        // The next start reads back what was written.
        vx::resetsettings();
        vx::rdconfig();
        expectsettings(c.want);
    }
}

TEST_F(Config, DialogThatCannotWriteKeepsTheOldFile) {
    const std::string old = "3bc\r\n1\r\n2\r\n3\r\n";
    struct {
        vx::safestep step;
        const char* message;
        const char* reason;
    } cases[] = {
        {vx::safestep::create, "CAN NOT OPEN CONFIG FILE - PRESS ANY KEY", "Permission denied"},
        {vx::safestep::write, "CAN NOT WRITE CONFIG FILE - PRESS ANY KEY",
         "No space left on device"},
        {vx::safestep::flush, "CAN NOT WRITE CONFIG FILE - PRESS ANY KEY",
         "No space left on device"},
        {vx::safestep::close, "CAN NOT WRITE CONFIG FILE - PRESS ANY KEY", "Input/output error"},
        {vx::safestep::move, "CAN NOT WRITE CONFIG FILE - PRESS ANY KEY", "Permission denied"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.message + std::string(" at step ") +
                     std::to_string(static_cast<int>(c.step)));
        vxtest::fresh();
        write(old);
        vx::textfilefailat(c.step);
        dialog("114\n13\n7\n ");
        vx::textfilefailat(vx::safestep::none);
        // The message on a cleared screen with the reason below it, one key,
        // the old file byte for byte with no new version left beside it, and
        // the choices in force.
        EXPECT_EQ(vx::screenrow(0), row(c.message));
        EXPECT_EQ(vx::screenrow(1), row(std::string("VELLOXII.CFG: ") + c.reason));
        for (int r = 2; r < 25; r++) EXPECT_EQ(vx::screenrow(r), row("")) << "row " << r;
        EXPECT_EQ(vx::keysleft(), 0);
        EXPECT_EQ(contents(), old);
        EXPECT_EQ(files(), std::vector<std::string>{cfg});
        expectsettings({0x378, 0x379, 14, 13, 7});
    }
}

TEST_F(Config, DialogWithADirectoryInTheFilesPlace) {
    // Something other than a file at the name: a directory, a FIFO, a
    // device (the null device's numbers, only where the test may make one).
    struct placecase {
        const char* what;
        int (*make)(const char* name);
        const char* reason;
    };
    const placecase cases[] = {
        {"a directory", [](const char* n) { return mkdir(n, 0755); }, "Is a directory"},
        {"a FIFO", [](const char* n) { return mkfifo(n, 0644); }, "not a regular file"},
        {"a device", [](const char* n) { return mknod(n, S_IFCHR | 0666, makedev(1, 3)); },
         "not a regular file"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        vxtest::fresh();
        // Fails for root too: none of them can be replaced by a file.
        if (c.make(cfg) != 0) {
            ASSERT_EQ(std::string(c.what), "a device") << "cannot make " << c.what;
            continue;  // only root makes devices
        }
        dialog("27\n8\n9\n ");
        EXPECT_EQ(vx::screenrow(0), row("CAN NOT OPEN CONFIG FILE - PRESS ANY KEY"));
        EXPECT_EQ(vx::screenrow(1), row(std::string("VELLOXII.CFG: ") + c.reason));
        expectsettings({0x278, 0x279, 7, 8, 9});
        EXPECT_EQ(files(), std::vector<std::string>{cfg});
        std::filesystem::remove(cfg);
    }
}

// A VELLOXII.CFG that is a symbolic link is written through: the new file
// replaces the one the link leads to (written beside it, with its mode) and
// the user's link stays. A link that leads nowhere or round in a loop is
// refused with the reason, nothing is written and the choices stay in force.
TEST_F(Config, DialogWritesThroughASymbolicLink) {
    const std::string old = "3bc\n1\n2\n3\n", saved = "378\n14\n13\n7\n";
    struct linkcase {
        const char* what;
        std::vector<std::pair<const char*, const char*>> links;  // name -> where it leads
        const char* reason;  // nullptr: saved through the link into sub/real.cfg
    };
    const linkcase cases[] = {
        {"a link to a file in another directory", {{cfg, "sub/real.cfg"}}, nullptr},
        {"a chain of links",
         {{cfg, "first"}, {"first", "sub/second"}, {"sub/second", "real.cfg"}},
         nullptr},
        {"a link that leads nowhere", {{cfg, "sub/missing.cfg"}}, "No such file or directory"},
        {"a loop", {{cfg, "other"}, {"other", cfg}}, "Too many levels of symbolic links"},
        {"a link to a directory", {{cfg, "sub"}}, "Is a directory"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        vxtest::fresh();
        ASSERT_EQ(mkdir("sub", 0755), 0);
        // Emptied however the case ends, so that the next one starts afresh.
        struct emptied {
            const vxtest::workdir& top;
            ~emptied() {
                std::filesystem::remove_all(top.path + "/sub");
                top.clear();
            }
        } cleanup{dir};
        vxtest::writefile("sub/real.cfg", old);
        ASSERT_EQ(chmod("sub/real.cfg", 0640), 0);
        for (const auto& [name, to] : c.links) ASSERT_EQ(symlink(to, name), 0) << name;
        dialog("114\n13\n7\n ");
        expectsettings({0x378, 0x379, 14, 13, 7});
        for (const auto& [name, to] : c.links) {
            char target[256] = {};
            ASSERT_GT(readlink(name, target, sizeof target - 1), 0) << name << " is no link now";
            EXPECT_STREQ(target, to);
        }
        if (c.reason == nullptr) {
            EXPECT_EQ(vx::screenrow(4), row("complete - press any key"));
            EXPECT_EQ(vxtest::readfile("sub/real.cfg"), saved);
            struct stat st {};
            ASSERT_EQ(stat("sub/real.cfg", &st), 0);
            EXPECT_EQ(st.st_mode & 0777, 0640u);
        } else {
            EXPECT_EQ(vx::screenrow(0), row("CAN NOT OPEN CONFIG FILE - PRESS ANY KEY"));
            EXPECT_EQ(vx::screenrow(1), row(std::string("VELLOXII.CFG: ") + c.reason));
            EXPECT_EQ(vxtest::readfile("sub/real.cfg"), old);
        }
        EXPECT_EQ(vx::keysleft(), 0);
        // Nothing but the links and the file: no temporary file beside either.
        for (const std::string& n : files()) EXPECT_TRUE(n == "sub" || n.find('.') != 0) << n;
        for (const auto& e : std::filesystem::directory_iterator("sub"))
            EXPECT_NE(e.path().filename().string().find('.'), 0u) << e.path();
    }
}

// The old file is looked at, never opened, before its new version is
// written: opening a device in its place for writing would act on it.
TEST_F(Config, DialogOnlyLooksAtTheOldFile) {
    struct probecase {
        const char* what;
        const char* says;  // the first row of the screen after the dialog
        bool needsroot;    // a device node can be made by root only
    };
    const probecase cases[] = {
        {"a regular file", "Select port LPT1 or LPT2 (1/2) :", false},
        {"a device node", "CAN NOT OPEN CONFIG FILE - PRESS ANY KEY", true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        if (c.needsroot && geteuid() != 0) continue;
        vxtest::fresh();
        if (c.needsroot) {
            // The null device's numbers, made in the test's own directory.
            ASSERT_EQ(mknod(cfg, S_IFCHR | 0666, makedev(1, 3)), 0);
        } else {
            write("3bc\n1\n2\n3\n");
        }
        int in = inotify_init1(IN_NONBLOCK | IN_CLOEXEC);
        ASSERT_GE(in, 0);
        ASSERT_GE(inotify_add_watch(in, cfg, IN_OPEN), 0);
        dialog("114\n13\n7\n ");
        EXPECT_EQ(vx::screenrow(0), row(c.says));
        alignas(inotify_event) char events[4096];
        ssize_t n = read(in, events, sizeof events);
        int opens = 0;
        for (ssize_t at = 0; at < n;) {
            const auto* e = reinterpret_cast<const inotify_event*>(events + at);
            opens += (e->mask & IN_OPEN) != 0;
            at += ssize_t(sizeof *e + e->len);
        }
        EXPECT_EQ(opens, 0) << "the old file was opened";
        close(in);
        dir.clear();
    }
}

// F8's save replaces the file whole, and the new file keeps the permission
// bits the old one had (a file kept from the group's other users stays so);
// a file saved where there was none gets 0666 less the umask.
TEST_F(Config, F8SaveKeepsTheFilesMode) {
    const auto savewithf8 = [] {
        vx::pushkey(vx::kf8);
        vx::pushtext("2\n1\n2\n3\n ");
        vx::menupass();
        EXPECT_EQ(vx::keysleft(), 0);
        EXPECT_EQ(contents(), "278\n1\n2\n3\n");
    };
    const auto modeof = [] {
        struct stat st;
        EXPECT_EQ(stat(cfg, &st), 0);
        return st.st_mode & 07777;
    };
    for (mode_t mode : {0640u, 0600u, 0604u, 0660u, 0666u}) {
        SCOPED_TRACE(testing::Message() << "mode 0" << std::oct << mode);
        knownstart();
        write("378\n14\n13\n7\n");
        ASSERT_EQ(chmod(cfg, mode), 0);
        ASSERT_EQ(modeof(), mode);
        savewithf8();
        EXPECT_EQ(modeof(), mode);
        EXPECT_EQ(files(), std::vector<std::string>{cfg});
    }
    SCOPED_TRACE("no file before");
    knownstart();
    ASSERT_EQ(unlink(cfg), 0);
    const mode_t mask = umask(0);
    umask(mask);
    savewithf8();
    EXPECT_EQ(modeof(), mode_t{0666} & ~mask);
}

TEST_F(Config, F8RunsTheDialogBelowTheMenu) {
    vx::pushkey(vx::kf8);
    vx::pushtext("1");
    try {
        vx::menupass();  // ends in the first colour's read
        ADD_FAILURE() << "the dialog did not wait";
    } catch (const vx::outofkeys&) {
    }
    EXPECT_EQ(vx::screenrow(15), row(std::string(24, ' ') + "F10 - exit"));
    EXPECT_EQ(vx::screenrow(16), row("Select port LPT1 or LPT2 (1/2) :"));
    EXPECT_EQ(vx::screenrow(17), row("Select channel 1 color (1-15) :"));
}

}  // namespace
