// Whether this process may capture and send raw Ethernet frames (root or CAP_NET_RAW), which the
// wizard needs for every search.
#pragma once

// Asks the kernel whether raw capture may be opened; nothing is opened on an adapter and nothing is
// sent. False only when the permission is missing.
bool MayCaptureRawFrames();
