// SPDX-License-Identifier: GPL-3.0-or-later
// The safe replacement as every file vellox writes uses it (the snapshot's
// PNG, the recorder's CSV and sigrok files, F8's VELLOXII.CFG): the mode and
// owner a replaced file keeps, the mode a new one gets, the words of a
// failed step, which files a target may replace (as root and as a user), and
// paths shown in messages as words from outside are.
#include "platform/files/safefile.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <functional>
#include <string>
#include <vector>

#include "config/config.h"
#include "platform/graphics/display.h"
#include "platform/graphics/png.h"
#include "platform/graphics/snapshot.h"
#include "platform/record/record.h"
#include "tests/support/asuser.h"
#include "tests/support/fresh.h"
#include "tests/support/scripted.h"
#include "tests/support/workdir.h"

namespace {

// The umask the process started with, read before any test can change it.
const mode_t startmask = [] {
    mode_t m = umask(022);
    umask(m);
    return m;
}();

uint8_t samples[640];
vx::sweeprecord record() {
    return vx::sweeprecord{samples, 640, 100,  1,   0x10, 6.0, 2,       0.5,
                           1,       4,   true, 318, 0,    1,   nullptr, 0};
}

// One writer of each kind, each writing its file in the working directory.
struct writer {
    const char* name;
    const char* file;
    std::function<bool(std::string* err)> write;
};

const std::vector<writer>& writers() {
    static const std::vector<writer> w = {
        {"snapshot", "shot.png",
         [](std::string* err) {
             const uint8_t pixel = 3;
             return vx::pngwrite("shot.png", &pixel, 1, 1, err);
         }},
        {"CSV recording", "sweep.csv",
         [](std::string* err) {
             vx::sweeprecord r = record();
             return vx::sweepwrite("sweep.csv", &r, err);
         }},
        {"sigrok recording", "sweep.sr",
         [](std::string* err) {
             vx::sweeprecord r = record();
             return vx::sweepwrite("sweep.sr", &r, err);
         }},
        {"F8's configuration", "VELLOXII.CFG",
         [](std::string* err) {
             vx::usescripted();
             vx::pushtext("114\n13\n7\n ");
             vx::configure();
             bool ok = vx::screentext().find("complete") != std::string::npos;
             if (!ok && err) *err = vx::screentext();
             return ok;
         }},
    };
    return w;
}

class SafeFile : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_NO_FATAL_FAILURE(wd.enter("vellox-safefile"));
        vxtest::fresh();
    }
    void TearDown() override {
        vx::safefailat(vx::safestep::none);
        umask(startmask);
        wd.clear();
        wd.leave();
    }
    vxtest::workdir wd;
};

mode_t modeof(const char* path) {
    struct stat st {};
    EXPECT_EQ(stat(path, &st), 0) << path;
    return st.st_mode & 07777;
}

// A replaced file keeps its permission bits (and, for root, its owner); a
// new one gets 0666 less the umask the program started with, whatever the
// umask is when it is written.
TEST_F(SafeFile, ReplacementKeepsTheModeAndANewFileTakesTheStartUmask) {
    const mode_t later = startmask == 077 ? 022 : 077;
    for (const writer& w : writers()) {
        SCOPED_TRACE(w.name);
        std::string err;
        umask(later);
        ASSERT_TRUE(w.write(&err)) << err;
        umask(startmask);
        EXPECT_EQ(modeof(w.file), 0666 & ~startmask) << "a new file";
        for (mode_t mode : {0640u, 0600u, 0604u, 0660u}) {
            ASSERT_EQ(chmod(w.file, mode), 0);
            ASSERT_TRUE(w.write(&err)) << err;
            EXPECT_EQ(modeof(w.file), mode) << std::oct << mode;
        }
        if (geteuid() == 0) {
            // Root replacing a user's file leaves it the user's.
            ASSERT_EQ(chown(w.file, vxtest::unprivileged(), vxtest::unprivilegedgroup()), 0);
            ASSERT_TRUE(w.write(&err)) << err;
            struct stat st {};
            ASSERT_EQ(stat(w.file, &st), 0);
            EXPECT_EQ(st.st_uid, vxtest::unprivileged());
            EXPECT_EQ(st.st_gid, vxtest::unprivilegedgroup());
        }
        EXPECT_EQ(wd.names().size(), 1u) << "a temporary file was left";
        wd.clear();
    }
}

// The same step fails in the same words whoever writes.
TEST_F(SafeFile, FailedStepIsToldInTheSameWordsByEveryWriter) {
    struct stepcase {
        vx::safestep step;
        const char* says;
    };
    const stepcase cases[] = {
        {vx::safestep::create, "cannot create a temporary file (Permission denied)"},
        {vx::safestep::write, "write failed (No space left on device)"},
        {vx::safestep::flush, "sync failed (No space left on device)"},
        {vx::safestep::close, "close failed (Input/output error)"},
        {vx::safestep::move, "cannot rename the temporary file over it (Permission denied)"},
    };
    for (const writer& w : writers()) {
        if (std::string(w.file) == "VELLOXII.CFG") continue;  // the dialog's own messages
        for (const auto& c : cases) {
            SCOPED_TRACE(testing::Message() << w.name << ": " << c.says);
            vx::safefailat(c.step);
            std::string err;
            EXPECT_FALSE(w.write(&err));
            vx::safefailat(vx::safestep::none);
            EXPECT_EQ(err, std::string("cannot write ") + w.file + ": " + c.says);
        }
    }
}

// ---- targets, as root and as a user -----------------------------------------

// What each variable's check at start says of one target.
std::string snapshotsays(const std::string& path) {
    std::string err;
    return vx::displaysetup("none", path.c_str(), &err) ? "accepted" : err;
}

std::string recordsays(const std::string& path) {
    std::string err;
    bool ok = vx::recordsetup(path.c_str(), &err);
    vx::resetrecord();
    return ok ? "accepted" : err;
}

// A file that exists at a target is replaced only when it is what vellox
// writes there; the check is of what the file holds, which root's powers do
// not pass, so root and a user are told the same. The user's case runs in a
// child under an unprivileged user, on files of its own (run by a user, the
// test has only that half).
TEST_F(SafeFile, TargetThatIsNotWhatVelloxWritesIsRefusedForRootAndUser) {
    vx::sweeprecord r = record();
    std::string session, why;
    ASSERT_TRUE(vx::sweepsr(&r, 1767323045678901, &session, &why)) << why;
    static char csv[64 * 1024];
    const std::string table(csv, vx::sweepcsv(&r, 1767323045678901, csv, sizeof csv));
    const uint8_t pixel = 5;
    std::string err;
    ASSERT_TRUE(vx::pngwrite("picture.png", &pixel, 1, 1, &err)) << err;
    const std::string picture = vxtest::readfile("picture.png");
    const std::string text = "root:x:0:0:root:/root:/bin/sh\n";
    struct targetcase {
        const char* file;
        const std::string* holds;
        std::function<std::string(const std::string&)> check;
        const char* says;  // "accepted", or the end of the message
    };
    const targetcase cases[] = {
        {"a.png", &picture, snapshotsays, "accepted"},
        {"b.png", &text, snapshotsays, "VELLOX_SNAPSHOT: b.png is not a PNG picture"},
        {"c.png", &table, snapshotsays, "VELLOX_SNAPSHOT: c.png is not a PNG picture"},
        {"d.csv", &table, recordsays, "accepted"},
        {"e.csv", &text, recordsays, "VELLOX_RECORD: e.csv is not a CSV file of vellox sweeps"},
        {"f.csv", &picture, recordsays, "VELLOX_RECORD: f.csv is not a CSV file of vellox sweeps"},
        {"g.sr", &session, recordsays, "accepted"},
        {"h.sr", &text, recordsays, "VELLOX_RECORD: h.sr is not a sigrok session"},
        {"i.sr", &table, recordsays, "VELLOX_RECORD: i.sr is not a sigrok session"},
    };
    // The user's files are the user's, in a directory the user may write.
    ASSERT_EQ(vxtest::asuser([] { return std::to_string(geteuid()); }),
              std::to_string(vxtest::unprivileged()));
    ASSERT_NE(vxtest::unprivileged(), 0u);
    ASSERT_EQ(chmod(wd.path.c_str(), 0777), 0);
    for (const auto& c : cases) {
        vxtest::writefile(c.file, *c.holds);
        if (geteuid() == 0) {
            ASSERT_EQ(chown(c.file, vxtest::unprivileged(), vxtest::unprivilegedgroup()), 0);
        }
    }
    const std::string suffix = " (only such a file is replaced)";
    for (const auto& c : cases) {
        SCOPED_TRACE(c.file);
        const std::string path = wd.path + "/" + c.file;
        std::string want = c.says;
        if (want != "accepted") {
            // The message names the path as given.
            const size_t colon = want.find(' ');
            want = want.substr(0, colon + 1) + wd.path + "/" + want.substr(colon + 1) + suffix;
        }
        if (geteuid() == 0) {
            EXPECT_EQ(c.check(path), want) << "as root";
        }
        EXPECT_EQ(vxtest::asuser([&] { return c.check(path); }), want) << "as a user";
        EXPECT_EQ(vxtest::readfile(c.file), *c.holds);
    }
}

// The commit of a numbered file takes only a name nothing holds: whatever
// is there (a file, another run's, a directory, a link that leads nowhere)
// stays, the commit says EEXIST, and no temporary file is left.
TEST_F(SafeFile, NewFileTakesOnlyAFreeName) {
    vxtest::writefile("file", "theirs");
    ASSERT_EQ(mkdir("dir", 0755), 0);
    ASSERT_EQ(symlink("nowhere", "link"), 0);
    for (const char* name : {"file", "dir", "link", "free"}) {
        SCOPED_TRACE(name);
        vx::safefile f;
        ASSERT_TRUE(vx::safeopen(&f, name));
        ASSERT_TRUE(vx::safewrite(&f, "ours", 4));
        const bool taken = std::string(name) != "free";
        errno = 0;
        EXPECT_EQ(vx::safecommitnew(&f), !taken);
        if (taken) {
            EXPECT_EQ(errno, EEXIST);
            EXPECT_EQ(f.failed, vx::safestep::move);
        }
    }
    EXPECT_EQ(vxtest::readfile("file"), "theirs");
    EXPECT_EQ(vxtest::readfile("free"), "ours");
    struct stat st {};
    ASSERT_EQ(lstat("link", &st), 0);
    EXPECT_TRUE(S_ISLNK(st.st_mode));
    std::vector<std::string> names = wd.names();
    std::sort(names.begin(), names.end());
    EXPECT_EQ(names, (std::vector<std::string>{"dir", "file", "free", "link"}));
}

// The temporary files of a run killed before its rename hold its process's
// id; the next run that looks at the directory takes away those whose
// process is gone, and nothing else: a live process's, one of a name
// vellox writes no file of, a hidden file that only looks like one, a
// directory, an older temporary name without an id, and another user's.
TEST_F(SafeFile, LitterOfRunsThatAreGoneIsTakenAway) {
    // A process that is surely gone: a child that has ended and been reaped.
    const pid_t gone = fork();
    ASSERT_GE(gone, 0);
    if (gone == 0) _exit(0);
    ASSERT_EQ(waitpid(gone, nullptr, 0), gone);
    const std::string dead = std::to_string(gone);
    const std::string live = std::to_string(getppid());
    struct littercase {
        std::string name;
        bool dir;
        bool removed;
    };
    const littercase cases[] = {
        {".x.sr." + dead + ".Ab12Cd", false, true},
        {".run.csv." + dead + ".zzzzzz", false, true},
        {".s.JSONL." + dead + ".000000", false, true},
        {".shot.png." + dead + ".Qw3rTy", false, true},
        {".VELLOXII.CFG." + dead + ".a1b2c3", false, true},
        {".x.sr." + live + ".Ab12Cd", false, false},
        {".notes.txt." + dead + ".Ab12Cd", false, false},
        {".x.sr." + dead + ".Ab12C", false, false},
        {".x.sr." + dead + ".Ab1-Cd", false, false},
        {".x.sr..Ab12Cd", false, false},
        {".x.sr.Ab12Cd", false, false},
        {"x.sr." + dead + ".Ab12Cd", false, false},
        {".d.csv." + dead + ".Ab12Cd", true, false},
    };
    for (const auto& c : cases) {
        if (c.dir) ASSERT_EQ(mkdir(c.name.c_str(), 0755), 0);
        else vxtest::writefile(c.name, "part of a sweep");
    }
    // Another user's, when there is another user to be.
    const std::string theirs = ".y.csv." + dead + ".Ab12Cd";
    vxtest::writefile(theirs, "theirs");
    const bool other = geteuid() == 0;
    if (other) {
        ASSERT_EQ(chown(theirs.c_str(), vxtest::unprivileged(), vxtest::unprivilegedgroup()), 0);
    }
    std::string err;
    ASSERT_TRUE(vx::recordsetup("s-%d.csv", &err)) << err;  // its start-up check looks
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(access(c.name.c_str(), F_OK) != 0, c.removed);
    }
    EXPECT_EQ(access(theirs.c_str(), F_OK) == 0, other);
    vx::resetrecord();
    for (const auto& c : cases)
        if (c.dir) rmdir(c.name.c_str());
}

// ---- paths in messages -------------------------------------------------------------

bool raw(const std::string& message) {
    for (char ch : message) {
        const auto c = static_cast<unsigned char>(ch);
        if (c < 0x20 || c >= 0x7f) return true;
    }
    return false;
}

// A path is a word from outside: every message that shows one escapes its
// control bytes, non-ASCII bytes and backslashes as \xNN and cuts it at 80
// bytes, as the other variables' words are.
TEST_F(SafeFile, PathsInMessagesAreEscapedAndCut) {
    // A directory whose name would set the terminal's title, clear the
    // screen and turn the text red.
    const std::string hostile = "\x1b]2;PWNED\x07\xc3\xa9\\\x1b[2J\x1b[31m";
    const std::string shown = "\\x1b]2;PWNED\\x07\\xc3\\xa9\\x5c\\x1b[2J\\x1b[31m";
    ASSERT_EQ(mkdir(hostile.c_str(), 0755), 0);
    const std::string longdir(120, 'd');
    struct messagecase {
        const char* what;
        std::function<std::string()> message;
        std::string shows;  // the part of the message that shows the path
    };
    const messagecase cases[] = {
        {"snapshot target", [&] { return snapshotsays(hostile + "/missing/x.png"); },
         "VELLOX_SNAPSHOT: " + shown + "/missing/x.png: its directory " + shown + "/missing"},
        {"record target", [&] { return recordsays(hostile + "/missing/x.csv"); },
         "VELLOX_RECORD: " + shown + "/missing/x.csv: its directory " + shown + "/missing"},
        {"record target of another kind",
         [&] {
             vxtest::writefile(hostile + "/x.csv", "text");
             return recordsays(hostile + "/x.csv");
         },
         "VELLOX_RECORD: " + shown + "/x.csv is not"},
        {"long record target", [&] { return recordsays(longdir + "/x.csv"); },
         "VELLOX_RECORD: " + longdir.substr(0, 80) + "...: its directory " + longdir.substr(0, 80) +
             "... cannot be reached"},
        {"failed picture",
         [&] {
             const uint8_t pixel = 1;
             std::string err;
             vx::safefailat(vx::safestep::create);
             vx::pngwrite((hostile + "/x.png").c_str(), &pixel, 1, 1, &err);
             vx::safefailat(vx::safestep::none);
             return err;
         },
         "cannot write " + shown + "/x.png: cannot create"},
        {"failed sweep, told at exit",
         [&] {
             std::string err;
             if (!vx::recordsetup((hostile + "/s-%d.csv").c_str(), &err)) return err;
             vx::sweeprecord r = record();
             vx::safefailat(vx::safestep::flush);
             vx::recordsweep(&r);
             vx::recordflush();  // the seam holds until the writer is done
             vx::safefailat(vx::safestep::none);
             testing::internal::CaptureStderr();
             vx::recordreport();
             return testing::internal::GetCapturedStderr();
         },
         "vellox: VELLOX_RECORD: cannot write " + shown + "/s-1.csv: sync failed"},
        {"sweep refused before its write",
         [&] {
             std::string err;
             vx::sweeprecord r = record();
             vxtest::writefile(hostile + "/y.csv", "text");
             vx::sweepwrite((hostile + "/y.csv").c_str(), &r, &err);
             return err;
         },
         "cannot write " + shown + "/y.csv: it is not"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        std::string m = c.message();
        if (!m.empty() && m.back() == '\n') m.pop_back();  // the line told at exit
        EXPECT_FALSE(raw(m)) << m;
        EXPECT_NE(m.find(c.shows), std::string::npos) << m;
    }
    vx::resetrecord();
    std::remove((hostile + "/x.csv").c_str());
    std::remove((hostile + "/y.csv").c_str());
    ASSERT_EQ(rmdir(hostile.c_str()), 0);
}

}  // namespace
