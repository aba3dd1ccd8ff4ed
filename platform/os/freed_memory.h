// Handing memory the program has freed back to the system.
#pragma once

namespace lumiro::platform {

// The allocator keeps freed blocks for reuse, also whole pages of them between blocks still in use,
// and they stay resident. After a burst of large short-lived allocations (an animation's decoded
// frames) this gives those pages back. It takes a few milliseconds; call it at a pause, not in a loop.
void ReturnFreedMemory();

}  // namespace lumiro::platform
