// SPDX-License-Identifier: GPL-3.0-or-later
// The VELLOX_SIM grammar: what each well-formed list sets, and that every
// malformed one is refused with the bad word named.
#include "platform/unit/simconf.h"

#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <string>

namespace {

using vx::simconf;
using vx::simfault;
using vx::simwave;

// Runs settings lists through vx::parsesimconf and checks both outcomes: a well-formed list fills
// a simconf, and a malformed one returns false with a message in err. The accepting and refusing
// tests are tables, where each row gets a fresh simconf and error string, so rows cannot affect
// one another. Accepted rows are judged by a predicate over the parsed settings. Refused rows are
// judged first by the word quoted in the message and then, in a separate table, by the exact text
// after it. Two smaller tests cover the default signals and the shortening of long words.
TEST(SimConf, EmptyAndBlankGiveTheDefaults) {
    // The cast gives the braced list one element type. A bare nullptr has its own type, and the
    // loop would not compile beside the string literals.
    for (const char* text : {static_cast<const char*>(nullptr), "", "   ", "\t \n"}) {
        simconf s;
        // A value other than the default, so the check for 4 below proves that a blank list resets
        // old settings instead of leaving them alone.
        s.fifo = 99;
        std::string err;
        ASSERT_TRUE(vx::parsesimconf(text, &s, &err)) << err;
        EXPECT_EQ(s.fifo, 4);
        EXPECT_EQ(s.rangefirst, 0x10);
        // -1 stands for no switch of range. It has to differ from 0, because a list may ask for a
        // switch after 0 sweeps.
        EXPECT_EQ(s.rangesweeps, -1);
        EXPECT_TRUE(s.dual);
        EXPECT_TRUE(s.lowbits);
        EXPECT_FALSE(s.virtualclock);
        EXPECT_EQ(s.iocost, 1);
        EXPECT_EQ(s.fault, simfault::none);
        EXPECT_TRUE(s.forgivepauses);
        EXPECT_FALSE(s.strict);
        // Tells a list that never mentions strict from one that says strict=0. Both leave strict
        // false, but only the second sets this flag.
        EXPECT_FALSE(s.strictset);
    }
}

// The defaults must fit the default 6 V range and show a few periods in the
// 64 ms of a sweep at 100 us.
TEST(SimConf, DefaultInputsFitTheDefaultRange) {
    simconf s;
    for (const vx::simsignal& c : {s.ch1, s.ch2}) {
        // The furthest the signal gets from zero is the size of its offset plus its peak. The
        // limit stays one 128th below full scale: for 6 V that is 5.953 V.
        EXPECT_LE(std::abs(c.offset) + c.peak, vx::simfullscale(s.rangefirst) * 127 / 128);
        // Hertz times 0.064 s gives the periods in one sweep, so the bounds of 2 and 8 accept
        // default frequencies from 31.25 to 125 Hz.
        double periods = c.hz * 0.064;
        EXPECT_GE(periods, 2);
        EXPECT_LE(periods, 8);
    }
}

// One accepted list with the test for its result. The predicate looks only at the fields its row
// is about, so a change to another field goes unnoticed by that row.
struct good {
    const char* text;
    std::function<bool(const simconf&)> holds;
    const char* what;
};

TEST(SimConf, WellFormedLists) {
    // Where a word asks for what is already the default, as with fault=none, clock=real or
    // pauses=forgive, the row first sets the opposite. Otherwise it would pass even if the word
    // were ignored.
    const good rows[] = {
        {"range=12", [](const simconf& s) { return s.rangefirst == 0x30 && s.rangelater == 0x30; },
         "12 V"},
        {"range=6", [](const simconf& s) { return s.rangefirst == 0x10; }, "6 V"},
        {"range=2.4", [](const simconf& s) { return s.rangefirst == 0x20; }, "2.4 V"},
        {"range=0", [](const simconf& s) { return s.rangefirst == 0x00 && s.rangesweeps == -1; },
         "code 0"},
        {"range=12/6@4",
         [](const simconf& s) {
             // The three parts of A/B@N land in separate fields: 12 becomes 0x30, 6 becomes 0x10
             // and the count after the @ is kept as 4.
             return s.rangefirst == 0x30 && s.rangelater == 0x10 && s.rangesweeps == 4;
         },
         "switch"},
        {"range=0/2.4@0",
         [](const simconf& s) {
             // A count of 0 is accepted and stored as 0, not turned into the -1 of a list without
             // a switch.
             return s.rangefirst == 0 && s.rangelater == 0x20 && s.rangesweeps == 0;
         },
         "switch at once"},
        {"dual=0", [](const simconf& s) { return !s.dual; }, "one channel"},
        {"lowbits=0", [](const simconf& s) { return !s.lowbits; }, "low bits 0"},
        {"ch1=dc:-1.5",
         [](const simconf& s) { return s.ch1.wave == simwave::dc && s.ch1.offset == -1.5; }, "dc"},
        {"ch2=sine:1000:2",
         [](const simconf& s) {
             // The offset was left out of the list, so it must read as 0.
             return s.ch2.wave == simwave::sine && s.ch2.hz == 1000 && s.ch2.peak == 2 &&
                    s.ch2.offset == 0;
         },
         "sine"},
        {"ch1=square:50.5:1:+0.5",
         [](const simconf& s) {
             // An explicit plus sign is allowed. Both 50.5 and 0.5 are exact in binary, so
             // comparing with == is sound here.
             return s.ch1.wave == simwave::square && s.ch1.hz == 50.5 && s.ch1.offset == 0.5;
         },
         "square with offset"},
        {"ch1=triangle:10:3", [](const simconf& s) { return s.ch1.wave == simwave::triangle; },
         "triangle"},
        {"ch1=square:50:2:0:25%",
         [](const simconf& s) { return s.ch1.duty == 0.25 && s.ch1.phase == 0; }, "duty"},
        {"ch2=sine:50:2:0:-90deg",
         [](const simconf& s) { return s.ch2.phase == -90 && s.ch2.duty == 0.5; }, "phase"},
        {"ch1=square:50:2:1:90deg:10%",
         [](const simconf& s) {
             // The comparison is exact, so the percentage must convert to the same double as the
             // literal 0.1. Dividing 10 by 100 does that; a conversion that rounds differently
             // would fail this row.
             return s.ch1.offset == 1 && s.ch1.phase == 90 && s.ch1.duty == 0.1;
         },
         "phase and duty in either order"},
        {"ch1=saw:10:3:0:360deg", [](const simconf& s) { return s.ch1.phase == 360; },
         "a whole turn"},

        {"ch1=saw:10:3:-1",
         [](const simconf& s) { return s.ch1.wave == simwave::saw && s.ch1.offset == -1; }, "saw"},
        {"ch2=noise:1:0.5",
         [](const simconf& s) { return s.ch2.wave == simwave::noise && s.ch2.peak == 0.5; },
         "noise"},
        {"fault=dead", [](const simconf& s) { return s.fault == simfault::dead; }, "dead"},
        {"fault=noready", [](const simconf& s) { return s.fault == simfault::noready; }, "noready"},
        {"fault=stall:100",
         [](const simconf& s) { return s.fault == simfault::stall && s.stallafter == 100; },
         "stall"},
        {"fault=dead fault=none", [](const simconf& s) { return s.fault == simfault::none; },
         "the last word wins"},
        {"fifo=1", [](const simconf& s) { return s.fifo == 1; }, "fifo 1"},
        {"fifo=65536", [](const simconf& s) { return s.fifo == 65536; }, "fifo max"},
        {"iocost=100", [](const simconf& s) { return s.iocost == 100; }, "iocost max"},
        {"clock=virtual", [](const simconf& s) { return s.virtualclock; }, "virtual"},
        {"clock=virtual clock=real", [](const simconf& s) { return !s.virtualclock; }, "real"},
        {"seed=18446744073709551615", [](const simconf& s) { return s.seed == UINT64_MAX; },
         "largest seed"},
        {"pauses=overrun", [](const simconf& s) { return !s.forgivepauses; }, "overrun"},
        {"pauses=overrun pauses=forgive", [](const simconf& s) { return s.forgivepauses; },
         "forgive"},
        {"strict=1", [](const simconf& s) { return s.strict && s.strictset; }, "strict"},
        {"strict=0", [](const simconf& s) { return !s.strict && s.strictset; }, "named not strict"},
        {"  range=12\tdual=0  iocost=3 ",
         [](const simconf& s) { return s.rangefirst == 0x30 && !s.dual && s.iocost == 3; },
         "spacing"},
    };
    for (const good& r : rows) {
        simconf s;
        std::string err;
        // A refused row ends the whole test here, since its settings would mean nothing to the
        // predicate. A failed predicate only reports, and the later rows still run.
        ASSERT_TRUE(vx::parsesimconf(r.text, &s, &err)) << r.text << ": " << err;
        EXPECT_TRUE(r.holds(s)) << r.what << ": " << r.text;
    }
}

TEST(SimConf, LongBadWordIsCutInTheMessage) {
    // 206 characters in all. The final x makes the number malformed, and 200 digits would be too
    // large for a 64-bit seed anyway.
    const std::string word = "seed=" + std::string(200, '7') + "x";
    simconf s;
    std::string err;
    EXPECT_FALSE(vx::parsesimconf(word.c_str(), &s, &err));
    // The quoted part is the first 80 bytes, "seed=" and 75 sevens, with the dots inside the
    // closing quote.
    EXPECT_NE(err.find("\"" + word.substr(0, 80) + "...\""), std::string::npos) << err;
    // Searching for 81 bytes shows that the longer word appears nowhere in the message, including
    // the reason after the quote.
    EXPECT_EQ(err.find(word.substr(0, 81)), std::string::npos) << err;
}

// Each row must be refused, must quote the expected word and must leave the caller's settings as
// they were.
TEST(SimConf, MalformedListsNameTheBadWord) {
    struct bad {
        const char* text;
        // Differs from text where the list has several words, of which only the bad one is quoted,
        // or where bytes are escaped for display. A backslash is itself escaped, so typed
        // characters \x41 cannot be mistaken for an escaped byte.
        const char* word;  // the word the message must quote
    };
    // Numeric limits are tried one step outside: fifo at 0 and 65537, iocost at 0 and 101, seed at
    // one above the largest 64-bit value. The literal with \x9b is split in two because a hex
    // escape takes every hex digit that follows, and would swallow the 31.
    const bad rows[] = {
        {"fifo=x", "fifo=x"},
        {"fifo=0", "fifo=0"},
        {"fifo=65537", "fifo=65537"},
        {"fifo=-1", "fifo=-1"},
        {"fifo=4.5", "fifo=4.5"},
        {"fifo=", "fifo="},
        {"iocost=0", "iocost=0"},
        {"iocost=101", "iocost=101"},
        {"range=5", "range=5"},
        {"range=12/6", "range=12/6"},
        {"range=12/6@", "range=12/6@"},
        {"range=12/7@3", "range=12/7@3"},
        {"range=12/6@-1", "range=12/6@-1"},
        {"range=12/6@x", "range=12/6@x"},
        {"dual=2", "dual=2"},
        {"dual=yes", "dual=yes"},
        {"lowbits=", "lowbits="},
        {"ch1=dc", "ch1=dc"},
        {"ch1=dc:", "ch1=dc:"},
        {"ch1=dc:1:2", "ch1=dc:1:2"},
        {"ch1=dc:nan", "ch1=dc:nan"},
        {"ch1=dc:inf", "ch1=dc:inf"},
        {"ch1=dc:1e999", "ch1=dc:1e999"},
        {"ch1=dc:1,5", "ch1=dc:1,5"},
        {"ch1=dc:+-5", "ch1=dc:+-5"},  // one sign at most
        {"ch1=dc:++5", "ch1=dc:++5"},
        {"ch2=sine:+-50:1", "ch2=sine:+-50:1"},
        {"ch1=dc:+", "ch1=dc:+"},
        // What a message shows of the word: control and non-ASCII bytes
        // escaped so that none acts on the terminal, at most 80 bytes of it.
        {"ch1=\x1b[2J", "ch1=\\x1b[2J"},
        {"fifo=\x9b"
         "31m\x7f",
         "fifo=\\x9b31m\\x7f"},
        {"fifo=\\x41", "fifo=\\x5cx41"},
        {"ch2=sine:50", "ch2=sine:50"},
        {"ch2=sine:0:1", "ch2=sine:0:1"},
        {"ch2=sine:-5:1", "ch2=sine:-5:1"},
        {"ch2=sine:50:-1", "ch2=sine:50:-1"},
        {"ch2=sine:50:1:0:0", "ch2=sine:50:1:0:0"},
        {"ch2=sine:50:1:0:0:0", "ch2=sine:50:1:0:0:0"},
        {"ch2=sine:50:1:0:25%", "ch2=sine:50:1:0:25%"},  // duty is a square's only
        {"ch2=square:50:1:0:0%", "ch2=square:50:1:0:0%"},
        {"ch2=square:50:1:0:100%", "ch2=square:50:1:0:100%"},
        {"ch2=square:50:1:0:x%", "ch2=square:50:1:0:x%"},
        {"ch2=square:50:1:0:25%:30%", "ch2=square:50:1:0:25%:30%"},
        {"ch2=square:50:1:25%", "ch2=square:50:1:25%"},  // the offset comes first
        {"ch2=sine:50:1:0:90deg:-90deg", "ch2=sine:50:1:0:90deg:-90deg"},
        {"ch2=sine:50:1:0:361deg", "ch2=sine:50:1:0:361deg"},
        {"ch2=noise:50:1:0:90deg", "ch2=noise:50:1:0:90deg"},
        {"ch2=square:50:1:0:25%:90deg:1", "ch2=square:50:1:0:25%:90deg:1"},
        {"ch2=cosine:50:1", "ch2=cosine:50:1"},
        {"ch1=", "ch1="},
        {"fault=stall", "fault=stall"},
        {"fault=stall:", "fault=stall:"},
        {"fault=stall:-3", "fault=stall:-3"},
        {"fault=broken", "fault=broken"},
        {"clock=fast", "clock=fast"},
        {"seed=-1", "seed=-1"},
        {"seed=18446744073709551616", "seed=18446744073709551616"},
        {"speed=3", "speed=3"},
        {"range", "range"},
        {"=12", "=12"},
        {"range=12 bogus dual=0", "bogus"},
        {"RANGE=12", "RANGE=12"},
        {"pauses=stall", "pauses=stall"},
        {"pauses=", "pauses="},
        {"strict=yes", "strict=yes"},
        {"strict=2", "strict=2"},
    };
    for (const bad& r : rows) {
        simconf s;
        // A valid value that is not the default 4, so both a reset to defaults and a stored bad
        // number would show up in the last check.
        s.fifo = 77;
        std::string err;
        EXPECT_FALSE(vx::parsesimconf(r.text, &s, &err)) << r.text;
        // The closing quote is part of the search, so a message that quoted more than the expected
        // word would not match.
        std::string quoted = std::string("bad VELLOX_SIM word \"") + r.word + "\"";
        // A search, not a comparison, because the reason follows the quoted word.
        EXPECT_NE(err.find(quoted), std::string::npos) << r.text << " gave: " << err;
        EXPECT_EQ(s.fifo, 77) << "a refused list changed the settings: " << r.text;
    }
}

// After the word, the message says what its key wants: each key's own
// words, and for a key that is none the keys there are.
TEST(SimConf, MessageSaysWhatTheKeyWants) {
    struct bad {
        const char* text;
        const char* wants;  // what follows the quoted word
    };
    // Shared by both channels: whether the wave is unknown or a part is missing, the message gives
    // the whole signal grammar.
    const char* signal =
        "wants dc:V or WAVE:HZ:PEAK[:OFFSET[:DUTY%][:PHASEdeg]], WAVE sine, square, triangle, "
        "saw or noise";
    // Each text is a single short printable word, so it is quoted unchanged and needs no second
    // column. A bare range has no equals sign and gets the general complaint, not the range help.
    // The last row spells out the full key list in order, so adding a key to the parser means
    // changing it here too.
    const bad rows[] = {
        {"range=5", "range wants 12, 6, 2.4 or 0, or A/B@N (e.g. 12/6@4)"},
        {"dual=2", "wants 0 or 1"},
        {"ch1=dc", signal},
        {"ch2=cosine:50:1", signal},
        {"fault=broken", "fault wants none, dead, stall:N or noready"},
        {"fifo=0", "fifo wants a whole number from 1 to 65536"},
        {"iocost=101", "iocost wants whole microseconds from 1 to 100"},
        {"lowbits=", "wants 0 or 1"},
        {"clock=fast", "clock wants real or virtual"},
        {"seed=-1", "seed wants a whole number"},
        {"pauses=stall", "pauses wants forgive or overrun"},
        {"strict=2", "strict wants 0 or 1"},
        {"range", "not key=value"},
        {"speed=3",
         "unknown key (range, dual, ch1, ch2, fault, fifo, iocost, lowbits, clock, seed, pauses, "
         "strict)"},
    };
    for (const bad& r : rows) {
        simconf s;
        std::string err;
        EXPECT_FALSE(vx::parsesimconf(r.text, &s, &err)) << r.text;
        // Compares the entire message, so for dual=2 it must be exactly: bad VELLOX_SIM word
        // "dual=2": wants 0 or 1. Any rewording in the parser has to be repeated in the table.
        EXPECT_EQ(err, std::string("bad VELLOX_SIM word \"") + r.text + "\": " + r.wants);
    }
}

}  // namespace
