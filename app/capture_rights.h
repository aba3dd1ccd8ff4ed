// Whether the wizard may capture and send raw Ethernet frames, which it needs for every search:
// its capture helper holds the right (root, or CAP_NET_RAW on the helper's file).
#pragma once

// Asks the capture helper (starting it); nothing is opened on an adapter and nothing is sent. False
// when the helper lacks the right or cannot start.
bool MayCaptureRawFrames();
