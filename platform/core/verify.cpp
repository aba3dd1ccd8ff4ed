// Where a broken VERIFY ends: one line on standard error, then abort() for the core dump.
#include "platform/core/verify.h"

#include <unistd.h>

#include <cstdio>
#include <cstdlib>

namespace lumiro::platform {

void VerifyFailed(const char* file, int line, const char* condition) noexcept {
    // No allocation and no stdio buffer: the heap or a lock may be what broke.
    char text[512];
    const int length = std::snprintf(text, sizeof text, "VERIFY failed at %s:%d: %s\n", file, line, condition);
    if (length > 0) {
        const auto size = static_cast<std::size_t>(length) < sizeof text ? static_cast<std::size_t>(length) : sizeof text - 1;
        [[maybe_unused]] const ssize_t written = ::write(STDERR_FILENO, text, size);
    }
    std::abort();
}

}  // namespace lumiro::platform
