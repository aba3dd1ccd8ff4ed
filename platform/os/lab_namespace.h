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

// Who may have named the namespaces under /run/netns for a match to count.
enum class NamespaceNames {
    RootsOnly,  // the folder is root's and writable by no one else (what a test build's looser rules need)
    AnyOwner,   // whoever named them (the test suite's own catch, which only ever refuses more)
};

// True when the calling thread runs in a namespace "*<suffix>" kept under /run/netns, and never in the
// namespace of process 1; *which (when given) receives its name. Anything that cannot be checked
// counts as outside.
bool ThreadInNamedNamespace(const std::string& suffix, NamespaceNames names, std::string* which = nullptr);

// True inside a lab's wizard-side namespace ("-pc", named by root); *which (when given) receives its
// name.
bool InLabNamespace(std::string* which = nullptr);

}  // namespace lumiro::platform
