// The raw capture right, asked of the capture helper.
#include "platform/os/raw_capture.h"

#include "platform/os/capture_helper.h"

namespace lumiro::platform {

bool MayOpenRawCapture() { return HelperMayCapture(); }

}  // namespace lumiro::platform
