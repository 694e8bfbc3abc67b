// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// The scope's presenter in a desktop window: with the window console the
// frame takes the console's window; with the terminal console a window of
// its own opens for each visit to the scope.
#include "platform/graphics/present.h"

namespace vx {

// The presenter row "window".
extern const presenter windowpresenter;

}  // namespace vx
