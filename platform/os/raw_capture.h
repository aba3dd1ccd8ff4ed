// Whether raw packet capture may be opened for this program: asked of the capture helper, the only
// process of the program that holds the raw-network right (root, or CAP_NET_RAW on its file).
#pragma once

namespace lumiro::platform {

// Starts the capture helper when none runs (it then stays for the searches) and asks it to open a
// raw IP socket and close it at once; nothing is bound, opened on an adapter or sent. The kernel
// asks the same right of it as of a packet socket, without a packet socket's slow close. False when
// the helper lacks that right or cannot start (missing, or a file system without its capability).
bool MayOpenRawCapture();

}  // namespace lumiro::platform
