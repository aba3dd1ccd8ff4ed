// The test suite's safety catch: with LUMIRO_LAB_ONLY set (CTest sets it for every test), capture
// devices may be opened only from inside a network lab's wizard-side namespace, so that no test can
// send a link-protocol frame on this machine's own interfaces, whatever it does by mistake.
#pragma once

#include <string>

namespace lumiro::link {

// True unless LUMIRO_LAB_ONLY is set and this process runs outside every "*-pc" namespace that
// `ip netns` keeps under /run/netns (and outside no namespace but the machine's own).
bool MayOpenCaptureDevices(std::string* why);

}  // namespace lumiro::link
