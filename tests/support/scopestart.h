#pragma once
// A scope screen's start for a test: every module it uses back to its start
// values.

namespace vxtest {

// The scripted console, the settings, the capture and scope state and the
// lookup table at their start, no picture shown and the frame cleared. Call
// it through ASSERT_NO_FATAL_FAILURE where a failed start must end the test.
void scopestart();

}  // namespace vxtest
