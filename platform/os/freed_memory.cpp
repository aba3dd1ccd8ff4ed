// Freed memory back to the system through glibc's malloc_trim.
#include "platform/os/freed_memory.h"

#include <malloc.h>

namespace lumiro::platform {

void ReturnFreedMemory() { ::malloc_trim(0); }

}  // namespace lumiro::platform
