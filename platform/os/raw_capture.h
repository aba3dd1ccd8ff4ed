// Whether this process may open raw packet capture (root, or CAP_NET_RAW over its network
// namespace), asked of the kernel without opening a capture.
#pragma once

namespace lumiro::platform {

// Opens a raw IP socket and closes it at once; it is never bound and never sends. The kernel asks
// the same right of it as of a packet socket (CAP_NET_RAW over the network namespace), but a packet
// socket's close waits for an RCU grace period (8 to 30 ms here), and a capture handle's for two,
// which the start-up must not pay. False only when the kernel refuses for want of that right; any
// other failure says nothing about the right and counts as allowed (the capture itself then tells).
bool MayOpenRawCapture();

}  // namespace lumiro::platform
