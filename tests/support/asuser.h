// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// Running a piece of a test under an unprivileged user: root passes every
// permission check, so a check that must hold for a user as well is run
// both ways. The piece runs in a child process that does nothing else and
// hands back a line of text.
#include <sys/types.h>

#include <functional>
#include <string>

namespace vxtest {

// The user the child runs as: nobody (65534) when this process is root,
// else this process's own user.
uid_t unprivileged();
gid_t unprivilegedgroup();

// Runs fn in a child process as unprivileged() and returns what it
// returned; "child failed: ..." when the child could not drop its
// privileges or ended without an answer.
std::string asuser(const std::function<std::string()>& fn);

}  // namespace vxtest
