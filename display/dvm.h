#pragma once
// The digital voltmeter screen.

namespace vx {

// Shows both inputs on one line, about three times a second, until Esc.
void dvm();

}  // namespace vx
