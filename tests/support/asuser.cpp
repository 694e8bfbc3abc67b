// SPDX-License-Identifier: GPL-3.0-or-later
#include "tests/support/asuser.h"

#include <grp.h>
#include <pwd.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

namespace vxtest {

namespace {

void sendall(int fd, const std::string& s) {
    const char* p = s.data();
    size_t n = s.size();
    while (n > 0) {
        ssize_t w = write(fd, p, n);
        if (w < 0 && errno == EINTR) continue;
        if (w <= 0) return;
        p += w;
        n -= size_t(w);
    }
}

}  // namespace

uid_t unprivileged() {
    if (geteuid() != 0) return geteuid();
    const passwd* pw = getpwnam("nobody");
    return pw ? pw->pw_uid : 65534;
}

gid_t unprivilegedgroup() {
    if (geteuid() != 0) return getegid();
    const passwd* pw = getpwnam("nobody");
    return pw ? pw->pw_gid : 65534;
}

std::string asuser(const std::function<std::string()>& fn) {
    const uid_t uid = unprivileged();
    const gid_t gid = unprivilegedgroup();
    int p[2];
    if (pipe(p) != 0) return std::string("child failed: pipe: ") + std::strerror(errno);
    pid_t pid = fork();
    if (pid < 0) {
        close(p[0]);
        close(p[1]);
        return std::string("child failed: fork: ") + std::strerror(errno);
    }
    if (pid == 0) {
        close(p[0]);
        if (geteuid() == 0 &&
            (setgroups(0, nullptr) != 0 || setgid(gid) != 0 || setuid(uid) != 0 || getuid() == 0)) {
            sendall(p[1], std::string("child failed: cannot become uid ") + std::to_string(uid));
            _exit(1);
        }
        sendall(p[1], fn());
        _exit(0);
    }
    close(p[1]);
    std::string out;
    char buf[512];
    for (;;) {
        ssize_t n = read(p[0], buf, sizeof buf);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) break;
        out.append(buf, size_t(n));
    }
    close(p[0]);
    int status = 0;
    while (waitpid(pid, &status, 0) < 0 && errno == EINTR) {
    }
    if (!WIFEXITED(status)) return "child failed: ended by a signal";
    if (WEXITSTATUS(status) != 0 && out.empty()) return "child failed: no answer";
    return out;
}

}  // namespace vxtest
