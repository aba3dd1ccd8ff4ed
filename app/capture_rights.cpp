// The capture right, asked of the capture helper (see platform/os/raw_capture.h).
#include "app/capture_rights.h"

#include "platform/os/raw_capture.h"

bool MayCaptureRawFrames() { return lumiro::platform::MayOpenRawCapture(); }
