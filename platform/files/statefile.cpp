// SPDX-License-Identifier: GPL-3.0-or-later
// A screen's state file in the user's configuration directory: its path,
// and the file written whole, replacing only a state file of its own kind.
#include "platform/files/statefile.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "platform/files/quote.h"
#include "platform/files/safefile.h"
#include "platform/process/fresh.h"

namespace vx {

namespace {

// The first line of the file being written, for the kind's check: one file
// is saved at a time, from the program's own thread.
const char* wantmagic = "";

bool holdsmagic(int fd) {
    const size_t n = std::strlen(wantmagic);
    char head[128];
    if (n == 0 || n > sizeof head) return false;
    size_t got = 0;
    while (got < n) {
        const ssize_t r = ::read(fd, head + got, n - got);
        if (r < 0 && errno == EINTR) continue;
        if (r <= 0) return false;
        got += size_t(r);
    }
    return std::memcmp(head, wantmagic, n) == 0;
}

const safekind statekind = {"a state file of vellox", holdsmagic};

void tell(char* why, size_t size, const std::string& text) {
    if (why != nullptr && size > 0) std::snprintf(why, size, "%s", text.c_str());
}

// Makes the directory dir (its parent is there) when it is missing.
bool makedir(const char* dir, char* why, size_t size) {
    struct stat st {};
    if (::stat(dir, &st) == 0) {
        if (S_ISDIR(st.st_mode)) return true;
        tell(why, size, "cannot write in " + shownword(dir) + ": it is not a directory");
        return false;
    }
    if (::mkdir(dir, 0700) == 0 || errno == EEXIST) return true;
    tell(why, size, "cannot make " + shownword(dir) + ": " + std::strerror(errno));
    return false;
}

}  // namespace

bool statepath(const char* name, char* out, size_t size) {
    const char* xdg = std::getenv("XDG_CONFIG_HOME");
    int n = 0;
    if (xdg != nullptr && xdg[0] == '/') {
        n = std::snprintf(out, size, "%s/vellox/%s", xdg, name);
    } else {
        const char* home = std::getenv("HOME");
        if (home == nullptr || home[0] == 0) return false;
        n = std::snprintf(out, size, "%s/.config/vellox/%s", home, name);
    }
    return n > 0 && size_t(n) < size;
}

void stateshown(const char* path, char* out, size_t size) {
    if (size > 0) std::snprintf(out, size, "%s", shownword(path != nullptr ? path : "").c_str());
}

bool statesave(const char* path, const char* magic, const char* text, size_t n, char* why,
               size_t whysize) {
    // The two directories above the file: the configuration directory and
    // its vellox directory.
    char dir[4096];
    std::snprintf(dir, sizeof dir, "%s", path);
    char* last = std::strrchr(dir, '/');
    if (last == nullptr || last == dir) {
        tell(why, whysize, "cannot write " + shownword(path) + ": no directory");
        return false;
    }
    *last = 0;
    char* parent = std::strrchr(dir, '/');
    if (parent != nullptr && parent != dir) {
        *parent = 0;
        const bool made = makedir(dir, why, whysize);
        *parent = '/';
        if (!made) return false;
    }
    if (!makedir(dir, why, whysize)) return false;
    wantmagic = magic;
    char refused[256];
    if (!safereplaceable(path, &statekind, refused, sizeof refused)) {
        tell(why, whysize, saferefusal(path, refused));
        return false;
    }
    safefile f;
    if (!safeopen(&f, path) || !safewrite(&f, text, n) || !safecommit(&f)) {
        const int err = errno;
        safedrop(&f);
        tell(why, whysize, safefailure(path, f.failed, err));
        return false;
    }
    return true;
}

namespace {

void resetstatefile() { wantmagic = ""; }

[[maybe_unused]] const bool fresh = onfresh(freshstage::platform, "statefile", resetstatefile);

}  // namespace

}  // namespace vx
