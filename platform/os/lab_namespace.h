// Whether this thread runs inside the network lab (tools/netlab): a wizard-side namespace "*-pc"
// that `ip netns` keeps under /run/netns, and never the namespace of process 1. Only root can name
// a namespace there, so no environment variable and no other user can make a run count as one in
// the lab; a test build's looser rules (updates signed by the repository's test key, the test
// settings of a root run) hold only there.
//
// Threads: any thread; the namespace looked at is the calling thread's (/proc/thread-self/ns/net),
// since a thread can enter another namespace without the rest of its process.
#pragma once

#include <string>

namespace lumiro::platform {

// True inside a lab's wizard-side namespace; *which (when given) receives its name. Anything that
// cannot be checked counts as outside.
bool InLabNamespace(std::string* which = nullptr);

}  // namespace lumiro::platform
