#pragma once

namespace corvane::test {

// Puts back everything the module keeps process-wide, so that no test sees what another
// left: the module's windows closed (a close runs the module's own FormClose), the host
// record empty (its user name given back), the run state and the date settings as at load.
// The dialogs are the test's own: StrictDialogs installs and removes itself.
void resetModuleState();

}  // namespace corvane::test
