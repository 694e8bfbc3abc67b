// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// The main menu on the scripted console, pass after pass.

namespace vxtest {

// Runs menu passes until the scripted keys run out, so that the screen then
// shows the menu drawn with the settings the keys left (or the wait that ran
// dry). A menu that goes on for more than most passes without asking for a
// key fails the test.
void menurun(int most);

}  // namespace vxtest
