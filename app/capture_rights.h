// Whether this process may capture and send raw Ethernet frames (root or CAP_NET_RAW), which the
// wizard needs for every search.
#pragma once

// Opens a capture handle on the "any" device and closes it again; nothing is sent. False only when
// the capture library says the permission is missing.
bool MayCaptureRawFrames();
