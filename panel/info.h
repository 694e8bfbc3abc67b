// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

namespace vx {

// The info screen: shows it, waits for one key and returns its character code.
int info();

}  // namespace vx
