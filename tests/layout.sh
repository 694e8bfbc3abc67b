#!/bin/sh
# SPDX-License-Identifier: GPL-3.0-or-later
# The layout's rules: what each room of the program may include. A room is a
# folder (or one file, panel/main.cpp); its line lists everything its files
# may include besides the room's own headers, and nothing else is allowed:
#
#   a room             any header directly in that folder (platform/* takes
#                      every folder under platform/)
#   a header           that one header (room/name.h)
#   <group>            the angle-bracket headers of a group below
#
# The most specific line holds (platform/terminal/picture before
# platform/terminal). Every #include of the program's files (not of tests/,
# tools/ or bench/) is checked; a forbidden one fails, naming the file, the
# line, the include and the rule. There is no way round the rules: an
# include is read after its backslash-continued lines are joined, a quoted
# path with a "." or ".." part (or an empty one, or a backslash) fails
# rather than being taken at its first folder's word, and so does any
# #include that is not a literal "path" or <path> (a macro, a computed
# name), which no rule could be checked against. A folder of the program with no line
# fails, and so does a line that allows a room or header that none of its
# files includes, so that the table stays exactly what the rooms use.
#
# usage: tests/layout.sh [source directory]
root=${1:-$(dirname "$0")/..}
cd "$root" || exit 2

rules='
platform/process           <std> <posix>
platform/files             platform/process <std> <posix>
platform/console           platform/process <std> <posix>
platform/graphics          platform/process platform/files platform/console <std> <posix> <png>
platform/terminal          platform/process platform/files platform/console <std> <posix> <curses>
platform/terminal/picture  platform/process platform/graphics platform/terminal <std> <posix> <curses>
platform/window            platform/process platform/files platform/console platform/graphics <std> <posix> <sdl>
platform/unit              platform/process platform/files <std> <posix> <ppdev>
platform/record            platform/process platform/files <std> <posix> <zip>
platform/fft               platform/process <std> <fftw>
platform/start             platform/* measure/measure.h <std> <posix>
settings                   platform/process/fresh.h <std>
measure                    <std>
analyse                    platform/fft/fft.h <std>
link                       settings platform/process/clock.h platform/process/fresh.h platform/process/realtime.h platform/console/console.h platform/unit/port.h <std>
config                     settings platform/console/console.h platform/files/textfile.h <std>
display                    link settings measure platform/console/console.h platform/graphics/graph.h platform/process/fresh.h platform/record/record.h <std>
panel                      link display config settings platform/console/console.h platform/console/keys.h platform/process/exit.h <std>
cli                        link display config settings live analyse measure/measure.h platform/console/console.h platform/console/keyboard.h platform/files/ledger.h platform/files/quote.h platform/process/clock.h platform/process/fresh.h platform/record/format.h platform/record/record.h platform/record/recording.h platform/record/stream.h <std>
live                       display link config settings measure platform/console/console.h platform/console/keyboard.h platform/console/keys.h platform/graphics/graph.h platform/process/clock.h platform/process/exit.h platform/process/fresh.h platform/record/record.h platform/files/statefile.h platform/files/textfile.h analyse platform/record/recording.h <std>
panel/main.cpp             cli platform/process/exit.h platform/start/start.h <std>
'

# The angle-bracket headers of each group: the C++ standard library (with
# the C headers in their C++ form), the POSIX and Linux system interface,
# and each library the platform wraps.
groups='
std      algorithm any array atomic barrier bit bitset cassert cctype cerrno cfenv cfloat charconv chrono cinttypes climits clocale cmath codecvt compare complex concepts condition_variable coroutine csetjmp csignal cstdarg cstddef cstdint cstdio cstdlib cstring ctime cuchar cwchar cwctype deque exception execution filesystem format forward_list fstream functional future initializer_list iomanip ios iosfwd iostream istream iterator latch limits list locale map memory memory_resource mutex new numbers numeric optional ostream queue random ranges ratio regex scoped_allocator semaphore set shared_mutex source_location span sstream stack stdexcept stop_token streambuf string string_view syncstream system_error thread tuple type_traits typeindex typeinfo unordered_map unordered_set utility valarray variant vector version
posix    unistd.h fcntl.h poll.h termios.h time.h sched.h langinfo.h dirent.h pthread.h sys/*
png      png.h
curses   curses.h term.h ncursesw/*
sdl      SDL.h SDL_*
ppdev    linux/ppdev.h linux/parport.h
fftw     fftw3.h
zip      zip.h
'

# The program's files: every top-level folder but the tests, the tools, the
# benchmarks, the documents, hidden folders and build directories.
files=$(for d in */; do
    d=${d%/}
    case $d in tests|tools|bench|docs|desktop|.*) continue ;; esac
    [ -f "$d/CMakeCache.txt" ] && continue
    find "$d" -type f \( -name '*.cpp' -o -name '*.h' \)
done | sort)
[ -n "$files" ] || { echo "layout: no source files under $root" >&2; exit 2; }

RULES=$rules GROUPS_=$groups FILES=$files exec python3 - <<'EOF'
import fnmatch, os, re, sys

def table(text):
    rows = {}
    for line in text.strip().splitlines():
        words = line.split()
        rows[words[0]] = words[1:]
    return rows

rules = table(os.environ["RULES"])
groups = table(os.environ["GROUPS_"])
files = os.environ["FILES"].split()
include = re.compile(r'^\s*(?:#|%:)\s*include\s*([<"])([^>"]+)[>"]\s*(//.*|/\*.*)?$')
# "%:" is the digraph of "#".
directive = re.compile(r'^\s*(#|%:)\s*include')
bad = []

def lines_of(path):
    """The file's lines with backslash continuations joined, each with the
    number of the line it began on."""
    with open(path, encoding="utf-8", errors="replace") as f:
        text = f.read().split("\n")
    n = 0
    while n < len(text):
        start, line = n + 1, text[n]
        while line.endswith("\\") and n + 1 < len(text):
            n += 1
            line = line[:-1] + text[n]
        n += 1
        yield start, line

def unsound(name):
    """Why an include path cannot be checked as written, or None."""
    if "\\" in name:
        return "a backslash in an include path"
    parts = name.split("/")
    if any(p in ("", ".", "..") for p in parts):
        return 'an include path is written from the source root, without "." or ".." parts'
    return None

def room_of(path):
    """The most specific rule line that holds for path, or None."""
    best = None
    for room in rules:
        if path == room or path.startswith(room + "/"):
            if best is None or len(room) > len(best):
                best = room
    return best

def folder(path):
    return path.rsplit("/", 1)[0] if "/" in path else ""

used = {room: set() for room in rules}
for path in files:
    room = room_of(path)
    if room is None:
        bad.append(f"layout: {path}: its folder has no rule line in tests/layout.sh")
        continue
    own = room if not room.endswith(".cpp") else folder(room)
    for n, text in lines_of(path):
        if not directive.match(text):
            continue
        m = include.match(text)
        if not m:
            bad.append(f"layout: {path}:{n}: {text.strip()}: an #include that is not a literal \"path\" or <path> cannot be checked")
            continue
        angle, name = m.group(1) == "<", m.group(2)
        where = f"layout: {path}:{n}: includes {'<' + name + '>' if angle else chr(34) + name + chr(34)}"
        rule = f"{room} may include only {' '.join(rules[room]) or 'itself'}"
        if unsound(name):
            bad.append(f"{where}: {unsound(name)}")
            continue
        if angle:
            ok = False
            for g in rules[room]:
                if g.startswith("<") and any(fnmatch.fnmatchcase(name, p) for p in groups[g[1:-1]]):
                    ok = True
            if not ok:
                bad.append(f"{where}: {rule}")
            continue
        if "/" not in name:
            name = folder(path) + "/" + name
        if name.startswith("tests/"):
            bad.append(f"{where}: the program includes nothing of tests/")
            continue
        if folder(name) == own or name.startswith(own + "/") and room_of(name) == room:
            continue
        ok = False
        for a in rules[room]:
            if a.startswith("<"):
                continue
            if a.endswith("/*"):
                ok = ok or name.startswith(a[:-1])
            elif a.endswith(".h"):
                if name == a:
                    ok = True
                    used[room].add(a)
            elif folder(name) == a:
                ok = True
                used[room].add(a)
        if not ok:
            bad.append(f"{where}: {rule}")

# A rule that allows what nothing uses no longer says what the room uses.
for room, allowed in rules.items():
    for a in allowed:
        if a.startswith("<") or a.endswith("/*"):
            continue
        if a not in used[room]:
            bad.append(f"layout: the rule line of {room} allows {a}, which none of its files includes")

for line in bad:
    print(line)
if bad:
    sys.exit(1)
print("layout: ok")
EOF
