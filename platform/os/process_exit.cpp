// ExitProcess over _exit.
#include "platform/os/process_exit.h"

#include <unistd.h>

#include <cstdio>

void ExitProcess(UINT exit_code) {
    // Flushes every open output stream, since _exit skips the C library's own flushing.
    std::fflush(nullptr);
    ::_exit(static_cast<int>(exit_code));
}
