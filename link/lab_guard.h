// The test suite's safety catch: with LUMIRO_LAB_ONLY set, capture devices may be opened only from
// inside a network lab's wizard-side namespace, so that no test can send a link-protocol frame on
// this machine's own interfaces, whatever it does by mistake. Every test program turns it on in its
// main() (tests/test_main.cpp), whether CTest, a person or a debugger starts it; a test that means
// otherwise says so by unsetting it for its own body.
//
// The namespace looked at is the calling thread's (/proc/thread-self/ns/net): a thread can enter
// another namespace (setns) without the rest of its process.
#pragma once

#include <string>

namespace lumiro::link {

inline constexpr char LAB_ONLY_VARIABLE[] = "LUMIRO_LAB_ONLY";

// True when the calling thread runs in one of the lab namespaces "*<suffix>" that `ip netns` keeps
// under /run/netns ("-pc" for the wizard's side, "-lan" for the boxes' side), and never in the
// namespace of process 1. *which (when given) receives the namespace's name.
bool ThreadInLabNamespace(const std::string& suffix, std::string* which);

// True unless LUMIRO_LAB_ONLY is set and the calling thread runs outside every "*-pc" namespace of
// the lab.
bool MayOpenCaptureDevices(std::string* why);

}  // namespace lumiro::link
