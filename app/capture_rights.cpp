// The capture right, asked of the kernel (see platform/os/raw_capture.h for why not of libpcap).
#include "app/capture_rights.h"

#include "platform/os/raw_capture.h"

bool MayCaptureRawFrames() { return lumiro::platform::MayOpenRawCapture(); }
