// SPDX-License-Identifier: GPL-3.0-or-later
// PNG snapshots: read back with libpng, replaced whole or not at all, and
// written once for every frame drawn between two waits.
#include "platform/graphics/snapshot.h"

#include <gtest/gtest.h>
#include <png.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <set>
#include <string>
#include <vector>

#include "platform/console/console.h"
#include "platform/files/safefile.h"
#include "platform/files/writer.h"
#include "platform/graphics/display.h"
#include "platform/graphics/font.h"
#include "platform/graphics/frame.h"
#include "platform/graphics/graph.h"
#include "platform/graphics/png.h"
#include "platform/process/clock.h"
#include "tests/support/fresh.h"
#include "tests/support/graphtest.h"
#include "tests/support/pngread.h"
#include "tests/support/scripted.h"
#include "tests/support/workdir.h"

namespace fs = std::filesystem;

namespace {

using vxtest::picture;
using vxtest::readpng;

class Snapshot : public ::testing::Test {
protected:
    void SetUp() override {
        vxtest::fresh();
        vx::usevirtualclock(true);
        std::string base = (fs::temp_directory_path() / "vellox-snap-XXXXXX").string();
        ASSERT_NE(mkdtemp(base.data()), nullptr);
        dir = base;
    }
    void TearDown() override {
        vx::resetgraph();
        std::string err;
        vx::displaysetup("none", nullptr, &err);
        std::error_code ec;
        fs::permissions(dir, fs::perms::owner_all, ec);
        fs::remove_all(dir, ec);
    }
    std::set<std::string> names() const {
        std::set<std::string> s;
        for (const auto& e : fs::directory_iterator(dir)) s.insert(e.path().filename().string());
        return s;
    }
    std::string dir;
};

TEST_F(Snapshot, FrameReadsBackAsPaletteIndices) {
    ASSERT_NO_FATAL_FAILURE(vxtest::opengraph());
    for (int c = 0; c < 16; ++c) vx::putpixel(c * 40, c * 30, c);
    vx::setfillstyle(1, 9);
    vx::bar(620, 400, 639, 479);
    std::string path = dir + "/scope.png", err;
    ASSERT_TRUE(vx::snapshotwrite(path.c_str(), &err)) << err;

    picture pic;
    ASSERT_TRUE(readpng(path, &pic));
    EXPECT_EQ(pic.width, 640);
    EXPECT_EQ(pic.height, 480);
    EXPECT_EQ(pic.type, PNG_COLOR_TYPE_PALETTE);
    EXPECT_EQ(pic.depth, 4);  // 16 colours, two pixels a byte
    ASSERT_GE(pic.palette.size(), 16u);
    for (int c = 0; c < 16; ++c) {
        EXPECT_EQ(pic.palette[size_t(c)].red, vx::vgapalette[c][0]) << c;
        EXPECT_EQ(pic.palette[size_t(c)].green, vx::vgapalette[c][1]) << c;
        EXPECT_EQ(pic.palette[size_t(c)].blue, vx::vgapalette[c][2]) << c;
    }
    // Black, white and light grey where every program expects them.
    EXPECT_EQ(pic.palette[0].red + pic.palette[0].green + pic.palette[0].blue, 0);
    EXPECT_EQ(pic.palette[15].red & pic.palette[15].green & pic.palette[15].blue, 0xFF);
    for (int c = 0; c < 16; ++c) EXPECT_EQ(pic.at(c * 40, c * 30), c);
    EXPECT_EQ(pic.at(639, 479), 9);
    EXPECT_EQ(pic.at(619, 479), 0);
    EXPECT_EQ(names(), std::set<std::string>{"scope.png"}) << "a temporary file was left";
}

// Two pixels share a byte: an odd width keeps its last pixel and the
// neighbours of each pair stay apart.
TEST_F(Snapshot, OddWidthsReadBackWhole) {
    const uint8_t pixels[2][3] = {{1, 14, 7}, {15, 0, 9}};
    std::string path = dir + "/odd.png", err;
    ASSERT_TRUE(vx::pngwrite(path.c_str(), &pixels[0][0], 3, 2, &err)) << err;
    picture pic;
    ASSERT_TRUE(readpng(path, &pic));
    ASSERT_EQ(pic.width, 3);
    ASSERT_EQ(pic.height, 2);
    for (int y = 0; y < 2; ++y)
        for (int x = 0; x < 3; ++x) EXPECT_EQ(pic.at(x, y), pixels[y][x]) << x << "," << y;
}

TEST_F(Snapshot, NewPictureReplacesTheOldOne) {
    ASSERT_NO_FATAL_FAILURE(vxtest::opengraph());
    std::string path = dir + "/scope.png", err;
    vx::putpixel(5, 5, 4);
    ASSERT_TRUE(vx::snapshotwrite(path.c_str(), &err)) << err;
    vx::putpixel(5, 5, 11);
    ASSERT_TRUE(vx::snapshotwrite(path.c_str(), &err)) << err;
    picture pic;
    ASSERT_TRUE(readpng(path, &pic));
    EXPECT_EQ(pic.at(5, 5), 11);
    EXPECT_EQ(names(), std::set<std::string>{"scope.png"});
    struct stat st {};
    ASSERT_EQ(stat(path.c_str(), &st), 0);
    EXPECT_NE(st.st_mode & 0044, 0u) << "the picture is private to its owner";
}

// A full disk or a failing device at each step of the replacement: the old
// picture stays whole, no temporary file is left, and the reason is named.
TEST_F(Snapshot, FailedStepKeepsTheOldPicture) {
    ASSERT_NO_FATAL_FAILURE(vxtest::opengraph());
    struct stepcase {
        vx::safestep step;
        const char* says;
    };
    const stepcase cases[] = {{vx::safestep::create, "cannot create a temporary file"},
                              {vx::safestep::write, "write failed"},
                              {vx::safestep::flush, "sync failed"},
                              {vx::safestep::close, "close failed"},
                              {vx::safestep::move, "cannot rename"}};
    std::string path = dir + "/scope.png", err;
    vx::putpixel(5, 5, 4);
    ASSERT_TRUE(vx::snapshotwrite(path.c_str(), &err)) << err;
    vx::putpixel(5, 5, 11);
    for (const auto& c : cases) {
        vx::safefailat(c.step);
        bool ok = vx::snapshotwrite(path.c_str(), &err);
        vx::safefailat(vx::safestep::none);
        EXPECT_FALSE(ok) << c.says;
        EXPECT_NE(err.find(c.says), std::string::npos) << err;
        EXPECT_NE(err.find(path), std::string::npos) << err;
        picture pic;
        ASSERT_TRUE(readpng(path, &pic)) << c.says;
        EXPECT_EQ(pic.at(5, 5), 4) << c.says;
        EXPECT_EQ(names(), std::set<std::string>{"scope.png"}) << c.says;
    }
}

TEST_F(Snapshot, FailureLeavesTheOldFileAndSaysWhy) {
    ASSERT_NO_FATAL_FAILURE(vxtest::opengraph());
    // A directory that cannot be written (root writes anywhere: skipped there),
    // a directory that does not exist, and a target that is a directory.
    struct failcase {
        const char* what;
        bool needsuser;
    };
    const failcase cases[] = {{"read-only directory", true},
                              {"missing directory", false},
                              {"target is a directory", false}};
    for (const auto& c : cases) {
        if (c.needsuser && geteuid() == 0) continue;
        std::string sub = dir + "/" + std::to_string(&c - cases);
        ASSERT_TRUE(fs::create_directory(sub));
        std::string path = sub + "/scope.png", old = "old picture";
        if (std::string(c.what) == "read-only directory") {
            std::ofstream(path) << old;
            fs::permissions(sub, fs::perms::owner_read | fs::perms::owner_exec);
        } else if (std::string(c.what) == "missing directory") {
            path = sub + "/nowhere/scope.png";
        } else {
            ASSERT_TRUE(fs::create_directory(path));
            std::ofstream(path + "/keep") << old;
        }
        std::string err;
        EXPECT_FALSE(vx::snapshotwrite(path.c_str(), &err)) << c.what;
        EXPECT_NE(err.find(path), std::string::npos) << c.what << ": " << err;
        if (std::string(c.what) == "read-only directory") {
            EXPECT_EQ(vxtest::readfile(path), old);
            fs::permissions(sub, fs::perms::owner_all);
        }
        if (std::string(c.what) == "target is a directory") {
            EXPECT_EQ(vxtest::readfile(path + "/keep"), old);
        }
        std::set<std::string> left;
        for (const auto& e : fs::directory_iterator(sub)) left.insert(e.path().filename().string());
        EXPECT_EQ(left.size(), std::string(c.what) == "missing directory" ? 0u : 1u)
            << c.what << ": a temporary file was left";
    }
}

// A frame marked kept is saved once, at the next wait (not at a look for a
// key, which leaves it for the wait that follows); a frame drawn but not
// kept (the first drawing, a capture cut short) and a wait with nothing new
// kept write nothing.
TEST_F(Snapshot, WaitsSaveEachKeptFrameOnce) {
    std::string path = dir + "/auto.png", err;
    ASSERT_TRUE(vx::displaysetup("none", path.c_str(), &err)) << err;
    EXPECT_STREQ(vx::snapshotfile(), path.c_str());
    ASSERT_NO_FATAL_FAILURE(vxtest::opengraph());
    vx::putpixel(1, 2, 5);
    vx::kbhit();
    ASSERT_TRUE(vx::snapshotflush());  // the writer has nothing more to write
    EXPECT_FALSE(fs::exists(path)) << "a frame never kept was written";

    vx::graphmarksweep();
    ASSERT_TRUE(vx::snapshotflush());
    EXPECT_FALSE(fs::exists(path)) << "written before any wait";
    vx::kbhit();
    ASSERT_TRUE(vx::snapshotflush());
    EXPECT_FALSE(fs::exists(path)) << "written at a look for a key";
    vx::delay(1);
    ASSERT_TRUE(vx::snapshotflush());
    picture pic;
    ASSERT_TRUE(readpng(path, &pic));
    EXPECT_EQ(pic.at(1, 2), 5);

    fs::remove(path);
    vx::putpixel(9, 9, 2);
    vx::kbhit();
    vx::delay(100);
    ASSERT_TRUE(vx::snapshotflush());
    EXPECT_FALSE(fs::exists(path)) << "a frame was written without being kept again";

    vx::putpixel(3, 4, 6);
    vx::graphmarksweep();
    vx::delay(1);
    ASSERT_TRUE(vx::snapshotflush());
    ASSERT_TRUE(readpng(path, &pic));
    EXPECT_EQ(pic.at(3, 4), 6);

    // A frame kept after the last wait is saved when graphics closes; one
    // drawn and not kept is not.
    vx::putpixel(7, 8, 13);
    vx::graphmarksweep();
    vx::closegraph();
    ASSERT_TRUE(vx::snapshotflush());
    ASSERT_TRUE(readpng(path, &pic));
    EXPECT_EQ(pic.at(7, 8), 13);
    ASSERT_NO_FATAL_FAILURE(vxtest::opengraph());
    vx::putpixel(7, 8, 1);
    vx::closegraph();
    ASSERT_TRUE(vx::snapshotflush());
    ASSERT_TRUE(readpng(path, &pic));
    EXPECT_EQ(pic.at(7, 8), 13);
    EXPECT_EQ(vx::snapshoterror(), nullptr);
    EXPECT_EQ(names(), std::set<std::string>{"auto.png"});
}

// A disk that holds the picture's sync: the waits go on, the old picture
// stays whole at its name meanwhile, and once the disk goes on the file is
// the last frame kept: a newer picture replaces one still waiting, and none
// is missed.
TEST_F(Snapshot, LastFrameKeptIsTheFileAfterTheDiskStalled) {
    std::string path = dir + "/auto.png", err;
    ASSERT_TRUE(vx::displaysetup("none", path.c_str(), &err)) << err;
    ASSERT_NO_FATAL_FAILURE(vxtest::opengraph());
    vx::putpixel(1, 1, 4);
    vx::graphmarksweep();
    vx::delay(1);
    ASSERT_TRUE(vx::snapshotflush());
    const std::string first = vxtest::readfile(path);
    vx::writerstall(vx::safestep::flush);
    for (int k = 1; k <= 6; ++k) {
        vx::putpixel(10 + k, 10, k);
        vx::graphmarksweep();
        vx::delay(20);
    }
    ASSERT_TRUE(vx::writerwaitheld(1));
    EXPECT_EQ(vxtest::readfile(path), first) << "the picture changed before its sync";
    vx::writerstall(vx::safestep::none);
    ASSERT_TRUE(vx::snapshotflush());
    picture pic;
    ASSERT_TRUE(readpng(path, &pic));
    for (int k = 1; k <= 6; ++k) EXPECT_EQ(pic.at(10 + k, 10), k) << k;
    EXPECT_EQ(vx::snapshotmissed(), 0);
    EXPECT_EQ(vx::snapshoterror(), nullptr);
    vx::closegraph();
    EXPECT_EQ(names(), std::set<std::string>{"auto.png"});
}

// The directory vanishes during the run.
TEST_F(Snapshot, FailedAutomaticSnapshotIsRecordedAndDrawingGoesOn) {
    std::string path = dir + "/missing/auto.png", err;
    ASSERT_TRUE(fs::create_directory(dir + "/missing"));
    ASSERT_TRUE(vx::displaysetup("none", path.c_str(), &err)) << err;
    ASSERT_TRUE(fs::remove(dir + "/missing"));
    ASSERT_NO_FATAL_FAILURE(vxtest::opengraph());
    vx::putpixel(1, 1, 1);
    vx::graphmarksweep();
    vx::delay(1);
    ASSERT_NE(vx::snapshoterror(), nullptr);
    const std::string first = vx::snapshoterror();
    EXPECT_NE(first.find(path), std::string::npos);
    EXPECT_NE(first.find("No such file or directory"), std::string::npos) << first;
    EXPECT_TRUE(vx::graphopen());
    // A later failure for another reason does not replace the first.
    ASSERT_TRUE(fs::create_directory(dir + "/missing"));
    ASSERT_TRUE(fs::create_directory(path));
    vx::putpixel(2, 2, 2);
    vx::graphmarksweep();
    vx::delay(1);
    EXPECT_EQ(vx::snapshoterror(), first);
}

// The target is checked when the display is set up: only an absent file or a
// writable regular file in a writable directory may be replaced. A refused
// target names the variable and the reason, and changes nothing.
TEST_F(Snapshot, TargetThatARenameWouldDestroyIsRefused) {
    ASSERT_EQ(mkfifo((dir + "/fifo.png").c_str(), 0600), 0);
    const uint8_t pixel = 4;
    std::string err;
    ASSERT_TRUE(vx::pngwrite((dir + "/old.png").c_str(), &pixel, 1, 1, &err)) << err;
    const std::string old = vxtest::readfile(dir + "/old.png");
    // Files that are no picture: as root, nothing but what they hold keeps
    // them from being replaced.
    std::ofstream(dir + "/notes.png") << "root:x:0:0:root:/root:/bin/sh\n";
    std::ofstream(dir + "/empty.png");
    std::ofstream(dir + "/short.png") << old.substr(0, 7);
    // The signature alone, and a header whose IHDR is cut or damaged.
    std::ofstream(dir + "/signature.png") << old.substr(0, 8);
    std::ofstream(dir + "/cut.png") << old.substr(0, 30);
    std::string damaged = old;
    damaged[20] = char(damaged[20] ^ 1);  // the picture's width, under the chunk's CRC
    std::ofstream(dir + "/damaged.png") << damaged;
    std::ofstream(dir + "/s.csv") << "sweep,time_s\n";
    std::ofstream(dir + "/readonly.png") << "keep";
    fs::permissions(dir + "/readonly.png", fs::perms::owner_read | fs::perms::group_read);
    fs::create_symlink("old.png", dir + "/link.png");
    fs::create_directory(dir + "/sub");
    fs::create_directory(dir + "/dir.png");
    fs::create_directory(dir + "/locked");
    fs::permissions(dir + "/locked", fs::perms::owner_read | fs::perms::owner_exec);
    // A device of the test's own (the null device's numbers); only root may
    // make one, so elsewhere its row is left out.
    const bool device = mknod((dir + "/device.png").c_str(), S_IFCHR | 0666, makedev(1, 3)) == 0;
    struct targetcase {
        std::string path;
        const char* why;  // nullptr: accepted
        bool needsuser;   // root writes a read-only directory: skipped there
    };
    const targetcase cases[] = {
        {dir + "/new.png", nullptr, false},
        {dir + "/old.png", nullptr, false},
        {dir + "/sub/new.png", nullptr, false},
        {dir + "/device.png", "is a character device, not a regular file", false},
        {dir + "/fifo.png", "is a FIFO, not a regular file", false},
        {dir + "/link.png", "is a symbolic link, not a regular file", false},
        {dir + "/dir.png", "is a directory, not a regular file", false},
        {dir + "/readonly.png", "is a read-only file", false},
        {dir + "/notes.png", "is not a PNG picture (only such a file is replaced)", false},
        // An empty file holds nothing to lose, whatever its name.
        {dir + "/empty.png", nullptr, false},
        {dir + "/short.png", "is not a PNG picture", false},
        {dir + "/signature.png", "is not a PNG picture", false},
        {dir + "/cut.png", "is not a PNG picture", false},
        {dir + "/damaged.png", "is not a PNG picture", false},
        {dir + "/s.csv", "the file name ends in .png", false},
        {dir + "/new.PNG", nullptr, false},
        {dir + "/nowhere/new.png", "cannot be reached (No such file or directory)", false},
        {dir + "/old.png/new.png", "Not a directory", false},
        {dir + "/locked/new.png", "cannot be written (Permission denied)", true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.path);
        if (c.needsuser && geteuid() == 0) continue;
        if (c.path == dir + "/device.png" && !device) continue;
        ASSERT_TRUE(vx::displaysetup("none", nullptr, &err)) << err;
        bool ok = vx::displaysetup("none", c.path.c_str(), &err);
        if (c.why == nullptr) {
            EXPECT_TRUE(ok) << err;
            EXPECT_STREQ(vx::snapshotfile(), c.path.c_str());
            continue;
        }
        EXPECT_FALSE(ok);
        EXPECT_EQ(err.rfind("VELLOX_SNAPSHOT: ", 0), 0u) << err;
        EXPECT_NE(err.find(c.path), std::string::npos) << err;
        EXPECT_NE(err.find(c.why), std::string::npos) << err;
        EXPECT_EQ(vx::snapshotfile(), nullptr) << "a refused target was taken";
    }
    EXPECT_EQ(vxtest::readfile(dir + "/readonly.png"), "keep");
    EXPECT_EQ(vxtest::readfile(dir + "/old.png"), old);
    EXPECT_EQ(vxtest::readfile(dir + "/notes.png"), "root:x:0:0:root:/root:/bin/sh\n");
    EXPECT_EQ(vxtest::readfile(dir + "/damaged.png"), damaged);
    EXPECT_EQ(vxtest::readfile(dir + "/s.csv"), "sweep,time_s\n");
    fs::permissions(dir + "/locked", fs::perms::owner_all);
}

// What stands at the target is looked at again before every picture, as at
// start: a symbolic link, a FIFO or a file of another kind put there during
// the run stays as it is, and the first refusal is told.
TEST_F(Snapshot, TargetIsCheckedBeforeEveryPicture) {
    struct plantcase {
        const char* what;
        const char* why;
    };
    const plantcase cases[] = {
        {"symbolic link", "it is a symbolic link, not a regular file"},
        {"FIFO", "it is a FIFO, not a regular file"},
        {"text file", "it is not a PNG picture (only such a file is replaced)"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        vxtest::fresh();
        vx::usevirtualclock(true);
        const std::string path = dir + "/auto.png", other = dir + "/other";
        std::string err;
        ASSERT_TRUE(vx::displaysetup("none", path.c_str(), &err)) << err;
        ASSERT_NO_FATAL_FAILURE(vxtest::opengraph());
        vx::putpixel(1, 1, 1);
        vx::graphmarksweep();
        vx::delay(1);
        ASSERT_EQ(vx::snapshoterror(), nullptr);
        ASSERT_TRUE(fs::remove(path));
        std::ofstream(other) << "someone else's";
        if (std::string(c.what) == "symbolic link") {
            fs::create_symlink("other", path);
        } else if (std::string(c.what) == "FIFO") {
            ASSERT_EQ(mkfifo(path.c_str(), 0600), 0);
        } else {
            std::ofstream(path) << "notes";
        }
        vx::putpixel(2, 2, 2);
        vx::graphmarksweep();
        vx::delay(1);
        ASSERT_NE(vx::snapshoterror(), nullptr);  // after the writer wrote what it had
        EXPECT_EQ(std::string(vx::snapshoterror()), "cannot write " + path + ": " + c.why);
        struct stat st {};
        ASSERT_EQ(lstat(path.c_str(), &st), 0);
        const std::string what = c.what;
        EXPECT_TRUE(what != "symbolic link" || S_ISLNK(st.st_mode));
        EXPECT_TRUE(what != "FIFO" || S_ISFIFO(st.st_mode));
        EXPECT_TRUE(what != "text file" || vxtest::readfile(path) == "notes");
        EXPECT_EQ(vxtest::readfile(other), "someone else's");
        vx::closegraph();
        fs::remove(path);
        fs::remove(other);
    }
}

TEST_F(Snapshot, TextScreenIsDrawnInTheFontLightGreyOnBlack) {
    vx::clrscr();
    vx::printf("F7\n  ok");
    std::string path = dir + "/menu.png", err;
    ASSERT_TRUE(vx::textsnapshot(path.c_str(), &err)) << err;
    picture pic;
    ASSERT_TRUE(readpng(path, &pic));
    ASSERT_EQ(pic.width, 640);
    ASSERT_EQ(pic.height, 400);
    EXPECT_EQ(pic.type, PNG_COLOR_TYPE_PALETTE);
    // Character (row, column) fills the 8 x 16 cell at (8 column, 16 row)
    // in the window console's font.
    const struct {
        int row, col;
        char ch;
    } cells[] = {{0, 0, 'F'}, {0, 1, '7'}, {1, 2, 'o'}, {1, 3, 'k'}, {1, 0, ' '}, {5, 40, ' '}};
    for (const auto& c : cells) {
        const uint8_t* g = vx::textglyph(c.ch);
        for (int y = 0; y < 16; ++y)
            for (int x = 0; x < 8; ++x) {
                bool on = g[y] & (0x80 >> x);
                ASSERT_EQ(pic.at(c.col * 8 + x, c.row * 16 + y), on ? 7 : 0)
                    << "'" << c.ch << "' at " << x << "," << y;
            }
    }
}

}  // namespace
