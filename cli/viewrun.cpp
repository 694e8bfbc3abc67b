// SPDX-License-Identifier: GPL-3.0-or-later
// vellox view FILE...: the recordings opened, then the live screen on their
// sweeps, or with --png their first sweep's picture without a screen. A
// file that is no recording of vellox's (nor a sigrok session of analog
// channels) is refused in one line, status 2.
#include <string>

#include "cli/cli.h"
#include "live/live.h"
#include "platform/record/recording.h"

namespace vx {

int viewprepare() {
    std::string why;
    if (!recordingopen(runfiles, runfilecount, &why)) {
        clitell("%s", why.c_str());
        return 2;
    }
    return 0;
}

int viewrun() {
    const int status = runpng != nullptr ? liveviewpicture(runpng) : viewscreen();
    recordingclose();
    return status;
}

}  // namespace vx
