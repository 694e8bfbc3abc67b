#pragma once

namespace vx {

// The info screen: shows it, waits for one key and returns its character code.
int info();

}  // namespace vx
