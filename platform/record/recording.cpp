// SPDX-License-Identifier: GPL-3.0-or-later
// A recording opened again: its files known by their first bytes through
// the formats' readers (format.h, the read column), each file's sweeps
// found when it is first reached, a sweep read when it is shown, and where
// a damaged file stops.
#include "platform/record/recording.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <vector>

#include "platform/files/quote.h"
#include "platform/process/fresh.h"
#include "platform/record/format.h"
#include "platform/record/record.h"

namespace vx {

namespace {

struct recordingfile {
    std::string name;
    const formatreader* reader;
    recordingindex idx;
    bool indexed;
};
std::vector<recordingfile> files;

// The file named, with what is wrong with it, for a message.
std::string named(const std::string& name, const std::string& what) {
    return "\"" + shownword(name) + "\": " + what;
}

// Which format's reader takes the file: false with why when none does.
bool classify(const std::string& name, const formatreader** reader, std::string* why) {
    std::string err;
    const int fd = recordingfileopen(name.c_str(), &err);
    if (fd < 0) {
        *why = named(name, err);
        return false;
    }
    unsigned char head[64];
    ssize_t n;
    do n = ::pread(fd, head, sizeof head, 0);
    while (n < 0 && errno == EINTR);
    if (n < 0) {
        *why = named(name, std::strerror(errno));
        ::close(fd);
        return false;
    }
    *reader = nullptr;
    for (int i = 0; i < formatcount() && *reader == nullptr; ++i) {
        const formatreader* r = formatat(i)->read;
        if (r == nullptr) continue;
        std::string what;
        const recordingkind k = r->holds(fd, head, size_t(n), &what);
        if (k == recordingkind::sweeps) *reader = r;
        if (k == recordingkind::notsweeps) {
            *why = named(name, what);
            ::close(fd);
            return false;
        }
    }
    ::close(fd);
    if (*reader == nullptr) {
        *why = named(name, n == 0 ? "an empty file, no recording"
                                  : "not a recording of vellox's (nor a sigrok session of "
                                    "analog channels)");
        return false;
    }
    return true;
}

// The names a pattern's counter gives, or the name itself.
bool expand(const char* name, std::vector<std::string>* out, std::string* why) {
    struct stat st;
    // A file of that very name is that file, whatever % it holds.
    if (std::strchr(name, '%') == nullptr || ::stat(name, &st) == 0) {
        out->push_back(name);
        return true;
    }
    recordtarget t;
    std::string err;
    if (!recordparse(name, &t, &err)) {
        *why = err;
        return false;
    }
    std::vector<std::pair<long, std::string>> found;
    recordseries(&t, &found);
    if (found.empty()) {
        *why = named(name, "no file of that pattern is there");
        return false;
    }
    for (auto& f : found) out->push_back(std::move(f.second));
    return true;
}

void stopat(recordingfile* f, long k, const std::string& why) {
    f->idx.count = k;
    f->idx.stop = "stops in its sweep " + std::to_string(k + 1) + ", " + why;
}

}  // namespace

int recordingfileopen(const char* path, std::string* why) {
    const int fd = ::open(path, O_RDONLY | O_NONBLOCK | O_CLOEXEC | O_NOCTTY);
    if (fd < 0) {
        *why = errno == ENOENT ? "no such file" : std::strerror(errno);
        return -1;
    }
    struct stat st;
    if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
        *why = S_ISDIR(st.st_mode) ? "a directory, not a recording" : "not a regular file";
        ::close(fd);
        return -1;
    }
    return fd;
}

bool recordingreadat(int fd, uint64_t from, size_t n, std::string* into) {
    into->resize(n);
    size_t done = 0;
    while (done < n) {
        const ssize_t r = ::pread(fd, into->data() + done, n - done, off_t(from + done));
        if (r < 0 && errno == EINTR) continue;
        if (r <= 0) return false;
        done += size_t(r);
    }
    return true;
}

int64_t recordingscan(int fd, std::string* why,
                      const std::function<void(const char* chunk, size_t n, uint64_t at)>& each) {
    static char chunk[1 << 20];
    uint64_t offset = 0;
    for (;;) {
        const ssize_t got = ::read(fd, chunk, sizeof chunk);
        if (got < 0 && errno == EINTR) continue;
        if (got < 0) {
            *why = std::strerror(errno);
            ::close(fd);
            return -1;
        }
        if (got == 0) break;
        each(chunk, size_t(got), offset);
        offset += uint64_t(got);
    }
    ::close(fd);
    return int64_t(offset);
}

bool recordingopen(const char* const* names, int n, std::string* why) {
    recordingclose();
    std::vector<std::string> all;
    for (int i = 0; i < n; ++i)
        if (!expand(names[i], &all, why)) return false;
    if (all.empty()) {
        *why = "no file to show";
        return false;
    }
    if (all.size() > size_t(recordingfilemax)) all.resize(size_t(recordingfilemax));
    files.reserve(all.size());
    for (std::string& name : all) {
        const formatreader* r = nullptr;
        if (!classify(name, &r, why)) {
            recordingclose();
            return false;
        }
        files.push_back(recordingfile{std::move(name), r, recordingindex{}, false});
    }
    // The first file is shown at once: one that holds no whole sweep ends
    // the recording before it opens.
    if (recordingsweeps(0) <= 0) {
        *why =
            named(files[0].name,
                  "holds no whole sweep" +
                      (files[0].idx.stop.empty() ? std::string() : " (" + files[0].idx.stop + ")"));
        recordingclose();
        return false;
    }
    return true;
}

int recordingfiles() { return int(files.size()); }

const char* recordingname(int f) {
    return f >= 0 && f < recordingfiles() ? files[size_t(f)].name.c_str() : "";
}

long recordingsweeps(int f) {
    if (f < 0 || f >= recordingfiles()) return -1;
    recordingfile& rf = files[size_t(f)];
    if (rf.indexed) return rf.idx.count;
    rf.indexed = true;
    rf.idx = recordingindex{};
    rf.idx.path = rf.name;
    std::string why;
    if (!rf.reader->index(&rf.idx, &why)) {
        rf.idx.count = 0;
        if (rf.idx.stop.empty()) rf.idx.stop = why;
        return 0;
    }
    // The last sweep read whole now: a file cut short as it was written
    // stops before it from the start.
    static recordedsweep last;
    if (rf.idx.count > 0 && !rf.reader->sweep(&rf.idx, rf.idx.count - 1, &last, &why))
        stopat(&rf, rf.idx.count - 1, why);
    return rf.idx.count;
}

bool recordingread(int f, long k, recordedsweep* out) {
    if (recordingsweeps(f) <= k || k < 0) return false;
    recordingfile& rf = files[size_t(f)];
    std::string why;
    if (rf.reader->sweep(&rf.idx, k, out, &why)) return true;
    stopat(&rf, k, why);
    return false;
}

const char* recordingstop(int f) {
    return f >= 0 && f < recordingfiles() ? files[size_t(f)].idx.stop.c_str() : "";
}

void recordingclose() {
    files.clear();
    files.shrink_to_fit();
}

namespace {

[[maybe_unused]] const bool fresh = onfresh(freshstage::platform, "recording", recordingclose);

}  // namespace

}  // namespace vx
