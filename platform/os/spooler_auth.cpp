// The log-in's password wiped, and the login name of the person running the program.
#include "platform/os/spooler_auth.h"

#include <pwd.h>
#include <string.h>  // explicit_bzero
#include <unistd.h>

#include <vector>

namespace lumiro::platform {

void WipeSecret(std::string& secret) {
    // The whole buffer: a shorter text may sit in a buffer that once held a longer one.
    if (secret.capacity() > 0) explicit_bzero(secret.data(), secret.capacity());
    secret.clear();
}

std::string LoginName() {
    std::vector<char> buffer(16384);
    struct passwd entry {};
    struct passwd* found = nullptr;
    if (::getpwuid_r(::getuid(), &entry, buffer.data(), buffer.size(), &found) != 0 || found == nullptr) return "";
    return found->pw_name;
}

}  // namespace lumiro::platform
