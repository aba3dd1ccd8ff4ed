// ExitProcess: the process ends at once with an exit code.
//
// Nothing of the program runs on the way out: no static destructor, no atexit handler, no window
// or thread is told (other threads may still be running, and tearing down shared objects under
// them would be worse than leaving them to the kernel). Buffered standard output is flushed first,
// so that what the program printed is not lost.
#pragma once

#include "platform/core/types.h"

[[noreturn]] void ExitProcess(UINT exit_code);
