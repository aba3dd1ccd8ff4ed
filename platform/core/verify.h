// VERIFY: what the program's own logic guarantees, stated where it is relied on. A broken one
// stops the program with the file, the line and the condition, in every build type (NDEBUG does
// not remove it), since running on past it would only move the fault somewhere harder to find.
//
//     VERIFY(g_pPrevMgr != nullptr);   // made by the start-up page before any other page exists
//     VERIFY_NOT_REACHED();            // a switch over every value of an enum, after it
//
// Only for the program's own invariants. What comes from outside (frames, files, CUPS, the
// network, the environment, a caller of a Win32-shaped call) is checked and refused instead.
//
// Threads: any thread; the message goes to standard error with one write(2), then abort().
#pragma once

namespace lumiro::platform {

[[noreturn]] void VerifyFailed(const char* file, int line, const char* condition) noexcept;

}  // namespace lumiro::platform

#define VERIFY(condition)                                                       \
    do {                                                                        \
        if (!static_cast<bool>(condition)) [[unlikely]]                         \
            ::lumiro::platform::VerifyFailed(__FILE__, __LINE__, #condition);   \
    } while (0)

#define VERIFY_NOT_REACHED() ::lumiro::platform::VerifyFailed(__FILE__, __LINE__, "not reached")
