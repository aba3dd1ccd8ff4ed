// The update's trusted key, and the test key's place: the lab only.
#include "update/update_trust.h"

#include <algorithm>

#include "platform/os/lab_namespace.h"
#include "platform/os/signed_program.h"
#include "update/installer_download.h"  // UPDATE_SIGNING_KEY_FILE

#ifndef LUMIRO_TEST_UPDATE_KEY_TEXT
#error "LUMIRO_TEST_UPDATE_KEY_TEXT must hold the repository's test key (update/CMakeLists.txt)"
#endif

namespace lumiro::update {

std::string ProgramKeyFile() { return lumiro::platform::ProgramFolder() + "/" + UPDATE_SIGNING_KEY_FILE; }

// Returns true only when the key file reads, the built-in test key decodes to 32 bytes, and all 32
// bytes match. A key file that cannot be read therefore counts as not the test key.
bool IsRepositoryTestKey(const std::string& key_file) {
    unsigned char key[32];
    unsigned char test_key[32];
    return lumiro::platform::ReadTrustedKey(key_file, key) &&
           lumiro::platform::DecodeBase64Line(LUMIRO_TEST_UPDATE_KEY_TEXT, test_key, sizeof test_key) &&
           std::equal(key, key + sizeof key, test_key);
}

// Any other key is allowed everywhere. The test key is allowed only inside the lab namespace.
bool UpdatesMayRunWith(const std::string& key_file) {
    return !IsRepositoryTestKey(key_file) || lumiro::platform::InLabNamespace();
}

}  // namespace lumiro::update
