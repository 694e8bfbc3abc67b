// SPDX-License-Identifier: GPL-3.0-or-later
// The command line's pace, vellox run as a process (VELLOX_BIN, the
// program run.sh built) on the simulated unit, next to the floor the
// protocol sets (bench/floor.h); each run's figures come from what the
// program wrote.
//
// capture: `vellox capture --sweeps 20 --period 20`, its CSV stream on
// standard output into a pipe that this program reads, and the same with
// one CSV file a sweep (-o DIR/sweep%02d.csv). Every sweep of the output
// carries its time (the "# time:" line: the end of its start pulse on the
// wall clock, read against the platform's clock once a run, so the sweeps
// keep their spacing). The unit keeps the real box's rule
// (VELLOX_SIM=pauses=overrun): a pause its FIFO cannot hold ends the run in
// a data underrun, a failed run. The rate: the later sweeps from the second
// to the last over the time between the second's and the last's, against
// the floor's. Beside it, for information, the process's whole time from
// its start to its end against the unit's waits in it: the set-up (control
// word 105 ms, range read 101 ms), the first sweep (100 ms and its
// capture) and 19 later sweeps at the floor.
//
// dvm: `vellox dvm --readings 12` to standard output; each row's time_s is
// the time of its reading; a pass is the time between two readings,
// against the voltmeter's three start pulses of 100 ms and three waits of
// 1 ms, 303 ms.
//
// A run whose process fails (its status, or fewer sweeps or readings than
// asked for) is reported as that failure, never as a rate.
#include <benchmark/benchmark.h>
#include <dirent.h>
#include <fcntl.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "bench/floor.h"

namespace {

double nowms() {
    timespec t{};
    clock_gettime(CLOCK_MONOTONIC, &t);
    return double(t.tv_sec) * 1e3 + double(t.tv_nsec) / 1e6;
}

// The seconds of "# time: 2026-12-25T03:00:55.482814Z" on the Unix time
// scale, or a negative value for a line that is not one.
double linetime(const std::string& line) {
    const char* lead = "# time: ";
    if (line.compare(0, std::strlen(lead), lead) != 0) return -1;
    tm t{};
    double sec = 0;
    if (std::sscanf(line.c_str() + std::strlen(lead), "%d-%d-%dT%d:%d:%lf", &t.tm_year, &t.tm_mon,
                    &t.tm_mday, &t.tm_hour, &t.tm_min, &sec) != 6)
        return -1;
    t.tm_year -= 1900;
    t.tm_mon -= 1;
    return double(timegm(&t)) + sec;
}

// A process's output and its end.
struct ran {
    std::string out, err;
    int status = -1;
    double ms = 0;  // from its start to its end
};

// Runs VELLOX_BIN with args in dir, its standard output read through a
// pipe as it comes, its standard error kept.
bool run(const std::vector<std::string>& args, const std::string& dir, ran* r, std::string* why) {
    const char* bin = std::getenv("VELLOX_BIN");
    if (bin == nullptr || bin[0] == 0) {
        *why = "VELLOX_BIN is not set (run.sh sets it to the build's vellox)";
        return false;
    }
    const std::string errpath = dir + "/stderr.txt";
    int p[2];
    if (pipe(p) != 0) {
        *why = "no pipe";
        return false;
    }
    std::vector<char*> argv;
    argv.push_back(const_cast<char*>(bin));
    for (const std::string& a : args) argv.push_back(const_cast<char*>(a.c_str()));
    argv.push_back(nullptr);
    const double t0 = nowms();
    const pid_t pid = fork();
    if (pid == 0) {
        const int e = open(errpath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
        const int in = open("/dev/null", O_RDONLY);
        if (e < 0 || in < 0 || chdir(dir.c_str()) != 0) _exit(127);
        dup2(in, STDIN_FILENO);
        dup2(p[1], STDOUT_FILENO);
        dup2(e, STDERR_FILENO);
        close(p[0]);
        close(p[1]);
        execv(bin, argv.data());
        _exit(127);
    }
    close(p[1]);
    if (pid < 0) {
        close(p[0]);
        *why = "cannot start a process";
        return false;
    }
    char buf[65536];
    for (;;) {
        const ssize_t n = read(p[0], buf, sizeof buf);
        if (n > 0) r->out.append(buf, size_t(n));
        else if (n == 0 || errno != EINTR) break;
    }
    close(p[0]);
    int st = 0;
    while (waitpid(pid, &st, 0) < 0 && errno == EINTR) {
    }
    r->ms = nowms() - t0;
    r->status = WIFEXITED(st) ? WEXITSTATUS(st) : 128 + WTERMSIG(st);
    if (FILE* f = std::fopen(errpath.c_str(), "r")) {
        while (std::fgets(buf, sizeof buf, f) != nullptr) r->err += buf;
        std::fclose(f);
    }
    unlink(errpath.c_str());
    if (r->status != 0) {
        std::string first = r->err.substr(0, r->err.find('\n'));
        *why = "exit status " + std::to_string(r->status) + (first.empty() ? "" : ": " + first);
        return false;
    }
    return true;
}

// The lines of a text.
std::vector<std::string> lines(const std::string& text) {
    std::vector<std::string> v;
    size_t at = 0;
    while (at < text.size()) {
        size_t nl = text.find('\n', at);
        if (nl == std::string::npos) nl = text.size();
        v.push_back(text.substr(at, nl - at));
        at = nl + 1;
    }
    return v;
}

void timesof(const std::string& text, std::vector<double>* t) {
    for (const std::string& l : lines(text)) {
        const double s = linetime(l);
        if (s >= 0) t->push_back(s);
    }
}

std::string slurp(const std::string& path) {
    std::string s;
    if (FILE* f = std::fopen(path.c_str(), "r")) {
        char buf[65536];
        size_t n;
        while ((n = std::fread(buf, 1, sizeof buf, f)) > 0) s.append(buf, n);
        std::fclose(f);
    }
    return s;
}

struct tempdir {
    std::string path;
    bool make() {
        char tmpl[] = "/tmp/vellox-bench-XXXXXX";
        if (mkdtemp(tmpl) == nullptr) return false;
        path = tmpl;
        return true;
    }
    ~tempdir() {
        if (path.empty()) return;
        if (DIR* d = opendir(path.c_str())) {
            while (dirent* e = readdir(d))
                if (e->d_name[0] != '.') unlink((path + "/" + e->d_name).c_str());
            closedir(d);
        }
        rmdir(path.c_str());
    }
};

void nocounters(benchmark::State& state) {
    for (const char* c : {"count", "measured", "limit", "elapsedms", "elapsedlimit", "maxms"})
        state.counters[c] = 0;
}

constexpr int capturesweeps = 20;
constexpr int captureperiod = 20;
using vxbench::laterms;

// state.range(0): 0 to standard output, 1 to a CSV file a sweep.
void capture(benchmark::State& state) {
    nocounters(state);
    const bool files = state.range(0) != 0;
    for (auto _ : state) {
        tempdir d;
        if (!d.make()) {
            state.SkipWithError("cannot make a temporary directory");
            return;
        }
        std::vector<std::string> args = {"capture", "--sweeps", std::to_string(capturesweeps),
                                         "--period", std::to_string(captureperiod)};
        if (files) {
            args.push_back("-o");
            args.push_back(d.path + "/sweep%02d.csv");
        }
        ran r;
        std::string why;
        setenv("VELLOX_SIM", "pauses=overrun", 1);
        const bool ok = run(args, d.path, &r, &why);
        unsetenv("VELLOX_SIM");
        if (!ok) {
            state.SkipWithError(why.c_str());
            return;
        }
        state.SetIterationTime(r.ms / 1000.0);
        std::vector<double> t;
        if (files) {
            for (int k = 1; k <= capturesweeps; ++k) {
                char name[32];
                std::snprintf(name, sizeof name, "/sweep%02d.csv", k);
                timesof(slurp(d.path + name), &t);
            }
        } else {
            timesof(r.out, &t);
        }
        if (int(t.size()) != capturesweeps) {
            why = "the output holds " + std::to_string(t.size()) + " sweeps' times of " +
                  std::to_string(capturesweeps);
            state.SkipWithError(why.c_str());
            return;
        }
        const double span = (t.back() - t[1]) * 1000.0;
        const double later = laterms(captureperiod);
        state.counters["count"] = double(t.size());
        state.counters["measured"] = 1000.0 * (capturesweeps - 2) / span;
        state.counters["limit"] = 1000.0 / later;
        state.counters["elapsedms"] = r.ms;
        state.counters["elapsedlimit"] = vxbench::beforefirstms +
                                         vxbench::captureus(captureperiod) / 1000 +
                                         (capturesweeps - 1) * later;
        double slow = 0;
        for (size_t k = 1; k + 1 < t.size(); ++k) slow = std::max(slow, (t[k + 1] - t[k]) * 1000.0);
        state.counters["maxms"] = slow;
    }
}

constexpr int readings = 12;

void dvm(benchmark::State& state) {
    nocounters(state);
    for (auto _ : state) {
        tempdir d;
        if (!d.make()) {
            state.SkipWithError("cannot make a temporary directory");
            return;
        }
        ran r;
        std::string why;
        if (!run({"dvm", "--readings", std::to_string(readings)}, d.path, &r, &why)) {
            state.SkipWithError(why.c_str());
            return;
        }
        state.SetIterationTime(r.ms / 1000.0);
        // The rows after the header and the comments: time_s first.
        std::vector<double> t;
        bool header = true;
        for (const std::string& l : lines(r.out)) {
            if (header) {
                header = false;
                continue;
            }
            if (l.empty() || l[0] == '#') continue;
            t.push_back(std::atof(l.c_str()));
        }
        if (int(t.size()) != readings) {
            why = "the output holds " + std::to_string(t.size()) + " readings of " +
                  std::to_string(readings);
            state.SkipWithError(why.c_str());
            return;
        }
        double longest = 0;
        for (size_t k = 0; k + 1 < t.size(); ++k)
            longest = std::max(longest, (t[k + 1] - t[k]) * 1000.0);
        state.counters["count"] = double(t.size());
        state.counters["measured"] = (t.back() - t.front()) * 1000.0 / (readings - 1);
        state.counters["limit"] = 303;
        state.counters["maxms"] = longest;
        state.counters["elapsedms"] = r.ms;
    }
}

// The voltmeter first: Google Benchmark's CSV has one header, made from the
// first run reported, and a failed run reports no counters; the voltmeter's
// runs do not meet the FIFO, while a capture under the real rule may
// underrun.
BENCHMARK(dvm)->Iterations(1)->UseManualTime()->Unit(benchmark::kMillisecond);
BENCHMARK(capture)->ArgName("files")->Arg(0)->Arg(1)->Iterations(1)->UseManualTime()->Unit(
    benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
