// The raw capture right, asked with a raw IP socket that closes without waiting.
#include "platform/os/raw_capture.h"

#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>

namespace lumiro::platform {

bool MayOpenRawCapture() {
    const int fd = ::socket(AF_INET, SOCK_RAW | SOCK_CLOEXEC, IPPROTO_RAW);
    if (fd >= 0) {
        ::close(fd);
        return true;
    }
    return errno != EPERM && errno != EACCES;
}

}  // namespace lumiro::platform
