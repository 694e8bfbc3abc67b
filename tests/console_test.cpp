// SPDX-License-Identifier: GPL-3.0-or-later
// Typed lines and their conversions, the key reads, the virtual clock and
// the scripted exit.
#include "platform/console/console.h"

#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cmath>
#include <csignal>
#include <cstdint>
#include <limits>
#include <string>
#include <vector>

#include "platform/console/keyboard.h"
#include "platform/console/keys.h"
#include "platform/console/screen.h"
#include "platform/process/clock.h"
#include "platform/process/exit.h"
#include "platform/process/signals.h"
#include "tests/support/fresh.h"
#include "tests/support/scripted.h"

namespace {

std::string pad(const std::string& s) { return s + std::string(80 - s.size(), ' '); }

class Console : public ::testing::Test {
protected:
    void SetUp() override {
        vxtest::fresh();
        vx::usevirtualclock(true);
    }
    void TearDown() override {
        vx::clearwaithooks();
        vx::usevirtualclock(false);
        vx::setmachineclock(nullptr, nullptr);
    }
};

// ---- "%d" -------------------------------------------------------------------

// A typed line as a test's name: letters and digits as they are, the other
// characters spelled out ("-0x20" is minus_0x20, "\t+7" tab_plus_7).
std::string spelled(const char* typed) {
    std::string s;
    for (const char* c = typed; *c; ++c) {
        const unsigned char u = static_cast<unsigned char>(*c);
        if (isalnum(u)) {
            if (!s.empty() && s.back() != '_' && !isalnum(static_cast<unsigned char>(c[-1])))
                s += '_';
            s += *c;
            continue;
        }
        if (!s.empty()) s += '_';
        switch (*c) {
        case ' ': s += "sp"; break;
        case '\t': s += "tab"; break;
        case '\n': s += "nl"; break;
        case '-': s += "minus"; break;
        case '+': s += "plus"; break;
        case '.': s += "point"; break;
        default: s += "x" + std::to_string(u); break;
        }
    }
    return s.empty() ? "empty" : s;
}

struct intcase {
    const char* typed;
    int count;
    int16_t value;  // the target afterwards; it starts at 555
};

class ScanInt : public Console, public ::testing::WithParamInterface<intcase> {};

TEST_P(ScanInt, Converts) {
    const intcase& c = GetParam();
    vx::pushtext(c.typed);
    vx::pushkey(vx::kenter);
    int16_t v = 555;
    EXPECT_EQ(vx::scanf("%d", &v), c.count);
    EXPECT_EQ(v, c.value);
    EXPECT_EQ(vx::keysleft(), 0);
}

const intcase intcases[] = {
    {"42", 1, 42},
    {"  42abc", 1, 42},
    {"\t+7", 1, 7},
    {"-0", 1, 0},
    {"-123", 1, -123},
    {"32767", 1, 32767},
    {"32768", 1, 32767},
    {"-32768", 1, -32768},
    {"99999", 1, 32767},
    {"-99999", 1, -32768},
    {"99999999999", 1, 32767},
    {"-99999999999999999999999999", 1, -32768},
    {"abc", 0, 555},
    // Empty and blank lines are white space like any other: the read goes
    // on to the next line that holds something.
    {"\n  \n\t42", 1, 42},
    {"\n\nabc", 0, 555},
    {"-", 0, 555},
    {"0x20", 1, 0},
    {"1e3", 1, 1},
    {"12.9", 1, 12},
};

void PrintTo(const intcase& c, std::ostream* os) { *os << ::testing::PrintToString(c.typed); }

INSTANTIATE_TEST_SUITE_P(Typed, ScanInt, ::testing::ValuesIn(intcases),
                         [](const auto& c) { return spelled(c.param.typed); });

// ---- "%f" -------------------------------------------------------------------

struct floatcase {
    const char* typed;
    int count;
    float value;  // starts at 5.5
};

class ScanFloat : public Console, public ::testing::WithParamInterface<floatcase> {};

TEST_P(ScanFloat, Converts) {
    const floatcase& c = GetParam();
    vx::pushtext(c.typed);
    vx::pushkey(vx::kenter);
    float v = 5.5f;
    EXPECT_EQ(vx::scanf("%f", &v), c.count);
    EXPECT_EQ(v, c.value);
    EXPECT_EQ(std::signbit(v), std::signbit(c.value));
    EXPECT_EQ(vx::keysleft(), 0);
}

constexpr float inf = std::numeric_limits<float>::infinity();
const floatcase floatcases[] = {
    {"2.5", 1, 2.5f},
    {"  -1.25V", 1, -1.25f},
    {"3", 1, 3.0f},
    {"1e2", 1, 100.0f},
    {".5", 1, 0.5f},
    {"-0", 1, -0.0f},
    {"-1.5e-1x", 1, -0.15f},
    {"2e", 1, 2.0f},  // an e without digits is not part of the number
    {"2.e+", 1, 2.0f},
    {"1e-60", 1, 0.0f},  // underflow
    {"1e999", 1, inf},   // overflow
    {"-1e999", 1, -inf},
    // Decimal numbers only.
    {"inf", 0, 5.5f},
    {"-infinity", 0, 5.5f},
    {"nan", 0, 5.5f},
    {"0x10", 0, 5.5f},
    {"-0X1p3", 0, 5.5f},
    {"abc", 0, 5.5f},
    {"\n \n3.25", 1, 3.25f},
    {"e5", 0, 5.5f},
    {".", 0, 5.5f},
    {"+.e1", 0, 5.5f},
};

void PrintTo(const floatcase& c, std::ostream* os) { *os << ::testing::PrintToString(c.typed); }

INSTANTIATE_TEST_SUITE_P(Typed, ScanFloat, ::testing::ValuesIn(floatcases),
                         [](const auto& c) { return spelled(c.param.typed); });

// ---- the typed line ---------------------------------------------------------

TEST_F(Console, LineEchoesBehindPromptAndEnterMovesOn) {
    vx::printf("Period: ");
    vx::pushtext("123\n");
    int16_t v = 0;
    vx::scanf("%d", &v);
    EXPECT_EQ(v, 123);
    EXPECT_EQ(vx::screenrow(0), pad("Period: 123"));
    EXPECT_EQ(vx::cursorrow(), 1);
    EXPECT_EQ(vx::cursorcol(), 0);
}

TEST_F(Console, BackspaceEditsLineAndEcho) {
    vx::printf("> ");
    vx::pushtext("19");
    vx::pushkeys({vx::kbackspace, vx::kbackspace, vx::kbackspace});  // one too many
    vx::pushtext("27\n");
    int16_t v = 0;
    vx::scanf("%d", &v);
    EXPECT_EQ(v, 27);
    EXPECT_EQ(vx::screenrow(0), pad("> 27"));
}

TEST_F(Console, BackspaceAcrossWrappedEcho) {
    vx::printf("%s", std::string(78, '.').c_str());
    vx::pushtext("1234");
    vx::pushkeys({vx::kbackspace, vx::kbackspace});
    vx::pushtext("\n");
    int16_t v = 0;
    vx::scanf("%d", &v);
    EXPECT_EQ(v, 12);
    EXPECT_EQ(vx::screenrow(0), std::string(78, '.') + "12");
    EXPECT_EQ(vx::screenrow(1), pad(""));
}

TEST_F(Console, FunctionKeysAndEscEditNothing) {
    vx::pushkeys({vx::kf1, vx::kesc, 0x4800});
    vx::pushtext("8\n");
    int16_t v = 0;
    vx::scanf("%d", &v);
    EXPECT_EQ(v, 8);
    EXPECT_EQ(vx::screenrow(0), pad("8"));
}

TEST_F(Console, LongLineIsBoundedAndConverts) {
    std::string typed(200, '7');
    vx::pushtext(typed.c_str());
    vx::pushkey(vx::kenter);
    int16_t v = 0;
    EXPECT_EQ(vx::scanf("%d", &v), 1);
    EXPECT_EQ(v, 32767);
    // 127 characters echoed: rows 0 and 1 (47 of them), the rest dropped.
    EXPECT_EQ(vx::screenrow(0), std::string(80, '7'));
    EXPECT_EQ(vx::screenrow(1), pad(std::string(47, '7')));
    EXPECT_EQ(vx::cursorrow(), 2);

    // The digit is beyond the bound, so the line is blank and the read
    // takes the next one.
    vx::pushtext((std::string(200, ' ') + "9\n5\n").c_str());
    float f = 1.0f;
    EXPECT_EQ(vx::scanf("%f", &f), 1);
    EXPECT_EQ(f, 5.0f);
}

// A paste at a prompt comes from the terminal in one read, faster than any
// line is read: the line takes it whole, up to its 127 characters and its
// Enter; what follows the Enter waits as keys typed ahead, 15 at most.
TEST_F(Console, PasteAtThePromptArrivesWhole) {
    const struct {
        const char* name;
        std::string pasted;
        int16_t value;
        int left;  // keys still queued after the line
    } rows[] = {
        {"19 characters and Enter", "0000000000000000150\n", 150, 0},
        {"the line's 127 characters", std::string(124, '0') + "150\n", 150, 0},
        // The line keeps its first 127 characters; its Enter still ends it.
        {"longer than the line", std::string(200, '7') + "\n", 32767, 0},
        {"keys after the Enter", "150\n" + std::string(20, 'x'), 150, vx::keyqueuemax},
        {"two lines", "12\n34\n", 12, 3},
    };
    for (const auto& r : rows) {
        SCOPED_TRACE(r.name);
        vx::usescripted();
        vx::pastetext(r.pasted.c_str());
        int16_t v = 0;
        try {
            EXPECT_EQ(vx::scanf("%d", &v), 1);
        } catch (const vx::outofkeys&) {
            ADD_FAILURE() << "the line lost its Enter: " << vx::screenrow(0);
        }
        EXPECT_EQ(v, r.value);
        EXPECT_EQ(vx::keysleft(), r.left);
    }
    // Outside a line read the bound is 15 again: the next paste keeps 15.
    vx::usescripted();
    vx::pastetext(std::string(20, 'y').c_str());
    EXPECT_EQ(vx::kbhit(), 1);
    EXPECT_EQ(vx::keysleft(), vx::keyqueuemax);
}

TEST_F(Console, ScanfWithoutKeysEnds) {
    int16_t v = 3;
    vx::pushtext("12");  // no Enter
    EXPECT_THROW(vx::scanf("%d", &v), vx::outofkeys);
    EXPECT_EQ(v, 3);
}

// ---- getch, kbhit, bioskey --------------------------------------------------

TEST_F(Console, GetchGivesCharacterCodes) {
    vx::pushtext("a1");
    vx::pushkeys({vx::kesc, vx::kenter});
    EXPECT_EQ(vx::getch(), 'a');
    EXPECT_EQ(vx::getch(), '1');
    EXPECT_EQ(vx::getch(), 27);
    EXPECT_EQ(vx::getch(), 13);
    EXPECT_THROW(vx::getch(), vx::outofkeys);
}

TEST_F(Console, GetchGivesZeroThenScanForFunctionKey) {
    vx::pushkeys({vx::kf10, 'x' | 0x2d00});
    EXPECT_EQ(vx::getch(), 0);
    EXPECT_NE(vx::kbhit(), 0);  // the scan code is still waiting
    EXPECT_EQ(vx::getch(), 0x44);
    EXPECT_EQ(vx::getch(), 'x');
}

TEST_F(Console, KbhitNeverWaitsNorConsumes) {
    EXPECT_EQ(vx::kbhit(), 0);  // an empty queue neither waits nor throws
    vx::pushkey(vx::kf2);
    EXPECT_NE(vx::kbhit(), 0);
    EXPECT_NE(vx::kbhit(), 0);
    EXPECT_EQ(vx::keysleft(), 1);
    EXPECT_EQ(vx::bioskey(0), vx::kf2);
    EXPECT_EQ(vx::kbhit(), 0);
}

// A screen's timer ends a trigger search at its next look for a key: while
// on, a look finds one though none is queued, and nothing is queued for it.
TEST_F(Console, LookFindsAKeyOnlyWhileATimerSaysSo) {
    vx::keylookfinds(true);
    EXPECT_NE(vx::kbhit(), 0);
    EXPECT_EQ(vx::keysleft(), 0);
    EXPECT_EQ(vx::bioskey(1), 0) << "no key to peek at";
    vx::pushkey(vx::kf2);
    EXPECT_EQ(vx::bioskey(0), vx::kf2) << "a person's key comes as it was typed";
    vx::keylookfinds(false);
    EXPECT_EQ(vx::kbhit(), 0);
}

TEST_F(Console, BioskeyPeeksAndTakes) {
    EXPECT_EQ(vx::bioskey(1), 0);
    vx::pushkeys({vx::kf3, vx::kesc});
    EXPECT_EQ(vx::bioskey(1), vx::kf3);
    EXPECT_EQ(vx::bioskey(0), vx::kf3);
    EXPECT_EQ(vx::bioskey(0), vx::kesc);
    EXPECT_THROW(vx::bioskey(0), vx::outofkeys);
}

TEST_F(Console, KeyFromWindowJoinsSameQueue) {
    vx::keypush(0x1e61);
    vx::keypush(0);  // not a key
    EXPECT_EQ(vx::keysleft(), 1);
    EXPECT_EQ(vx::bioskey(0), 0x1e61);
}

// As the PC's keyboard buffer: keys typed while the program is busy wait, at
// most 15 of them, in the order typed; one beyond is dropped.
TEST_F(Console, QueueHoldsFifteenKeysAndDropsTheRest) {
    const char typed[] = "abcdefghijklmnopqrst";  // 20 keys from the terminal
    for (const char* p = typed; *p != '\0'; ++p) vx::keypush(vx::keymapchar(*p));
    EXPECT_EQ(vx::keysleft(), vx::keyqueuemax);
    std::string got;
    while (vx::kbhit() != 0) got += static_cast<char>(vx::getch());
    EXPECT_EQ(got, "abcdefghijklmno");
    // Room again once read.
    vx::keypush(vx::kf1);
    EXPECT_EQ(vx::bioskey(0), vx::kf1);
}

TEST_F(Console, GetkeyTakesScanCodeWithIt) {
    vx::pushkeys({vx::kf1, 'y' | 0x1500, vx::kesc});
    EXPECT_EQ(vx::getkey(), 0);
    EXPECT_EQ(vx::getkey(), 'y');
    EXPECT_EQ(vx::getkey(), 27);
    EXPECT_EQ(vx::keysleft(), 0);
}

TEST_F(Console, UsescriptedForgetsKeysAndHalfKey) {
    vx::pushkeys({vx::kf1, vx::kf2});
    EXPECT_EQ(vx::getch(), 0);
    vx::usescripted();
    EXPECT_EQ(vx::keysleft(), 0);
    EXPECT_EQ(vx::kbhit(), 0);
}

TEST_F(Console, TimedKeyHiddenUntilClockReachesIt) {
    vx::pushkeyat(50000, vx::kesc);
    EXPECT_EQ(vx::kbhit(), 0);
    EXPECT_EQ(vx::bioskey(1), 0);
    vx::delay(49);
    EXPECT_EQ(vx::kbhit(), 0);
    vx::delay(1);
    EXPECT_NE(vx::kbhit(), 0);
    EXPECT_EQ(vx::getch(), 27);
}

TEST_F(Console, BlockingWaitAdvancesToTimedKey) {
    vx::advanceus(1000);
    vx::pushkeyat(2000000, vx::kf7);
    EXPECT_EQ(vx::bioskey(0), vx::kf7);
    EXPECT_EQ(vx::nowus(), 2000000u);
}

TEST_F(Console, TimedKeyKeepsQueueOrder) {
    vx::pushkeyat(1000, 'a' | 0x1e00);
    vx::pushkey('b' | 0x3000);  // behind the timed one, so it waits too
    EXPECT_EQ(vx::kbhit(), 0);
    EXPECT_EQ(vx::getch(), 'a');
    EXPECT_EQ(vx::getch(), 'b');
}

// ---- clock and wait hook ----------------------------------------------------

int hookruns = 0;
void counthook() { ++hookruns; }

TEST_F(Console, VirtualClockMovesOnlyByDelayAndAdvance) {
    EXPECT_EQ(vx::nowus(), 0u);
    vx::delay(100);
    EXPECT_EQ(vx::nowus(), 100000u);
    vx::advanceus(7);
    EXPECT_EQ(vx::nowus(), 100007u);
    vx::delay(-5);
    EXPECT_EQ(vx::nowus(), 100007u);
    vx::usevirtualclock(true);
    EXPECT_EQ(vx::nowus(), 0u);
    EXPECT_TRUE(vx::virtualclock());
}

// The hooks run inside a wait, not before it: a presenter that takes 30 ms
// during a 100 ms start pulse leaves the pulse 100 ms long; one that takes
// longer than the wait makes it as long as itself.
void slowhook() { vx::advanceus(30000); }
void slowerhook() { vx::advanceus(150000); }

TEST_F(Console, DelayCountsItsHooksTimeAsPartOfTheWait) {
    const struct {
        void (*hook)();
        uint64_t expect;
    } rows[] = {{slowhook, 100000}, {slowerhook, 150000}};
    for (const auto& r : rows) {
        vx::clearwaithooks();
        vx::addwaithook(r.hook);
        uint64_t t0 = vx::nowus();
        vx::delay(100);
        EXPECT_EQ(vx::nowus() - t0, r.expect);
    }
    vx::clearwaithooks();
}

// The real clock on a machine of the test's own: its clock moves a
// microsecond at every look and by what each sleep asks, so that a real
// wait's pieces come as the program asks for them, however long the
// machine that runs the test takes to wake a sleeper.
uint64_t machineus = 0;
uint64_t look() { return ++machineus; }
void sleepfor(uint64_t us) { machineus += us; }
void usemachine() {
    vx::usevirtualclock(false);
    machineus = 1000000;
    vx::setmachineclock(look, sleepfor);
}

TEST_F(Console, RealDelayWaitsAtLeastAndRunsHook) {
    usemachine();
    hookruns = 0;
    vx::addwaithook(counthook);
    uint64_t t0 = vx::nowus();
    vx::delay(60);
    EXPECT_GE(vx::nowus() - t0, 60000u);
    // Once at the start and again on the way through a long wait.
    EXPECT_GE(hookruns, 2);
}

TEST_F(Console, WaitsRunHook) {
    hookruns = 0;
    vx::addwaithook(counthook);
    vx::kbhit();
    vx::delay(1);
    vx::pushkey(vx::kesc);
    vx::getch();
    EXPECT_GE(hookruns, 3);
    vx::clearwaithooks();
    int before = hookruns;
    vx::kbhit();
    EXPECT_EQ(hookruns, before);
}

// The window presenter hands keys over from inside the hook.
void windowkey() { vx::keypush(vx::kf5); }

TEST_F(Console, KeyPushedByHookEndsWait) {
    vx::addwaithook(windowkey);
    EXPECT_EQ(vx::bioskey(0), vx::kf5);
}

// A backend that notes how long each sleep was allowed to be, sleeps that
// long on the test's machine (a timed key falls due meanwhile), and types
// F2 on its third sleep when nothing else is queued.
std::vector<int> sleeps;
void notepoll() {}
void notesleep(int ms) {
    sleeps.push_back(ms);
    if (ms > 0) sleepfor(uint64_t(ms) * 1000);
    if (sleeps.size() >= 3 && vx::keycount() == 0) vx::keypush(vx::kf2);
}
void nohook() {}
const vx::keysource noting = {notepoll, notesleep, nullptr};

// A key wait sleeps without a timeout unless a hook asks for turns or a
// timed key falls due: a text screen with nothing happening never wakes.
TEST_F(Console, KeyWaitSleepsOnlyAsLongAsSomethingNeeds) {
    struct row {
        const char* name;
        int hookturn;      // -2: no hook
        uint64_t keyinus;  // a timed key (F3) this far ahead, 0: none
        int expect;
    };
    const row rows[] = {
        {"nothing to wake for", -2, 0, -1},
        {"a hook without turns", -1, 0, -1},
        {"a hook pumped every 20 ms", 20, 0, 20},
        {"a timed key 5 ms ahead", -2, 5000, 5},
        {"a timed key beyond the hook's turn", 20, 60000, 20},
    };
    usemachine();
    for (const auto& r : rows) {
        SCOPED_TRACE(r.name);
        vx::keyreset();
        vx::clearwaithooks();
        sleeps.clear();
        vx::setkeysource(&noting);
        if (r.hookturn != -2) vx::addwaithook(nohook, r.hookturn);
        if (r.keyinus != 0) vx::keypushat(vx::nowus() + r.keyinus, vx::kf3);
        EXPECT_EQ(vx::bioskey(0), r.keyinus != 0 ? vx::kf3 : vx::kf2);
        ASSERT_FALSE(sleeps.empty());
        EXPECT_LE(sleeps[0], r.expect);
        if (r.expect < 0) EXPECT_EQ(sleeps[0], -1);
        else EXPECT_GE(sleeps[0], r.expect - 1);
    }
    vx::clearwaithooks();
    vx::usescripted();
}

// ---- signals --------------------------------------------------------------

// A signal only leaves a note; each console call and wait must act on it
// before it does anything else, or a signal in a loop that waits in a
// different call would never end the program.
struct signalled {
    int sig;
};
void stopwithsignal(int sig) { throw signalled{sig}; }

struct sigcall {
    const char* name;
    void (*call)();
};

const sigcall sigcalls[] = {
    {"printf", [] { vx::printf("x"); }},
    {"clrscr", [] { vx::clrscr(); }},
    {"kbhit", [] { vx::kbhit(); }},
    {"getch", [] { vx::getch(); }},
    {"bioskey0", [] { vx::bioskey(0); }},
    {"bioskey1", [] { vx::bioskey(1); }},
    {"scanf",
     [] {
         int16_t v = 0;
         vx::scanf("%d", &v);
     }},
    {"delay", [] { vx::delay(5); }},
    {"waithook", [] { vx::runwaithooks(); }},
};

void PrintTo(const sigcall& c, std::ostream* os) { *os << c.name; }

class SignalNote : public Console, public ::testing::WithParamInterface<sigcall> {
protected:
    void SetUp() override { Console::SetUp(); }
    void TearDown() override {
        vx::resetsignals();
        Console::TearDown();
    }
};

TEST_P(SignalNote, ActedOnByCall) {
    vx::pushtext("1\n");
    vx::setsignalaction(stopwithsignal, -1);
    vx::recordsignal(SIGTERM);
    vx::recordsignal(SIGINT);  // the first one recorded is the one acted on
    try {
        GetParam().call();
        FAIL() << "signal not acted on";
    } catch (const signalled& s) {
        EXPECT_EQ(s.sig, SIGTERM);
    }
    EXPECT_EQ(vx::keysleft(), 2);  // nothing was read on the way
}

INSTANTIATE_TEST_SUITE_P(Calls, SignalNote, ::testing::ValuesIn(sigcalls),
                         [](const auto& c) { return std::string(c.param.name); });

// A signal made to wake a key wait (the terminal does it with SIGWINCH): the
// handler that was there still runs, once a signal, the self-pipe becomes
// readable, and releasing puts the old handler back alone.
int earlier = 0;
void countsignal(int) { ++earlier; }

TEST_F(Console, WakingSignalRunsTheEarlierHandlerAndWakesTheWait) {
    std::string err;
    ASSERT_TRUE(vx::catchsignals(&err)) << err;  // makes the self-pipe
    int fd = vx::signalwakefd();
    ASSERT_GE(fd, 0);
    char drain[64];
    while (read(fd, drain, sizeof drain) > 0) {
    }
    struct sigaction act {
    }, old{};
    act.sa_handler = countsignal;
    sigemptyset(&act.sa_mask);
    ASSERT_EQ(sigaction(SIGUSR1, &act, &old), 0);
    earlier = 0;

    ASSERT_TRUE(vx::wakeonsignal(SIGUSR1, &err)) << err;
    raise(SIGUSR1);
    EXPECT_EQ(earlier, 1);
    EXPECT_EQ(read(fd, drain, sizeof drain), 1) << "the wait was not woken";
    EXPECT_EQ(vx::pendingsignal(), 0) << "a wake-up is no signal to act on";

    vx::releasewake(SIGUSR1);
    raise(SIGUSR1);
    EXPECT_EQ(earlier, 2);
    EXPECT_LT(read(fd, drain, sizeof drain), 1) << "released, it still wakes";

    sigaction(SIGUSR1, &old, nullptr);
    vx::releasesignals();
}

// A process stuck where no signal is looked at (here: a loop that never
// checks) after SIGTERM: with a grace, the grace's end runs the crash step
// and the signal ends the process with its own disposition; with none, it
// stays (until the test's SIGKILL). Each case in a child of its own, whose
// crash step writes a byte to a pipe.
int crashpipe = -1;
void crashbyte() {
    const char c = 'c';
    ssize_t r = write(crashpipe, &c, 1);
    (void)r;
}

TEST(Signals, SignalNotActedOnEndsTheProcessAfterTheGrace) {
    struct row {
        unsigned grace;
        bool ends;  // within 10 s; or still running after 3 s
    };
    for (const row c : {row{1, true}, row{0, false}}) {
        SCOPED_TRACE(testing::Message() << "grace " << c.grace);
        int fds[2], errfds[2];
        ASSERT_EQ(pipe(fds), 0);
        ASSERT_EQ(pipe(errfds), 0);
        const pid_t pid = fork();
        ASSERT_GE(pid, 0);
        if (pid == 0) {
            close(fds[0]);
            close(errfds[0]);
            if (dup2(errfds[1], STDERR_FILENO) < 0) _exit(3);
            crashpipe = fds[1];
            std::string err;
            if (!vx::catchsignals(&err)) _exit(3);
            vx::setsignalgrace(c.grace);
            vx::setcrashstep(crashbyte);
            raise(SIGTERM);  // noted only
            for (;;) pause();
        }
        close(fds[1]);
        close(errfds[1]);
        int status = 0;
        pid_t got = 0;
        for (int i = 0; i < (c.ends ? 200 : 60) && got == 0; ++i) {
            got = waitpid(pid, &status, WNOHANG);
            if (got == 0) usleep(50000);
        }
        if (got == 0) {
            kill(pid, SIGKILL);
            waitpid(pid, &status, 0);
        }
        char b = 0;
        const ssize_t n = read(fds[0], &b, 1);
        close(fds[0]);
        // The child has ended: what it wrote to standard error is all there.
        std::string said;
        char buf[256];
        for (ssize_t k; (k = read(errfds[0], buf, sizeof buf)) > 0;) said.append(buf, size_t(k));
        close(errfds[0]);
        if (c.ends) {
            ASSERT_NE(got, 0) << "still running 10 s after the signal";
            EXPECT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == SIGTERM) << "status " << status;
            EXPECT_EQ(n, 1) << "the crash step did not run";
            EXPECT_EQ(said,
                      "vellox: a signal was not acted on in time; ended without the usual "
                      "clean-up\n");
        } else {
            EXPECT_EQ(got, 0) << "ended with no grace asked for, status " << status;
            EXPECT_EQ(n, 0) << "the crash step ran";
        }
    }
}

// ---- exit -------------------------------------------------------------------

TEST_F(Console, ExitThrowsStatusUnderScript) {
    try {
        vx::exit(3);
        FAIL() << "exit returned";
    } catch (const vx::exitcall& e) {
        EXPECT_EQ(e.status, 3);
    }
}

}  // namespace
