// A private system bus for tests of what talks to the package service: a dbus-daemon listening on a
// socket in a test's folder, with DBUS_SYSTEM_BUS_ADDRESS pointed at it while the object lives and
// given back afterwards, and the stand-in package service (tests/platform/fake_package_service.py)
// started on it when a case asks. SystemBusConfig is the bus's configuration, for tests that start
// their bus another way.
//
// Ownership: the object owns the bus and the stand-in service; both are ended when it goes.
// Threading: the test's thread.
#pragma once

#include <sys/types.h>

#include <filesystem>
#include <optional>
#include <string>

namespace testkit {

// A system bus's configuration listening at the unix socket `socket`, where anyone may own any name
// and send anything.
std::string SystemBusConfig(const std::string& socket);

class PrivateSystemBus {
public:
    // Starts the bus with its socket and configuration in `folder` (which must exist). A bus that does
    // not listen within 10 s is recorded as a failure and Listening() says so.
    explicit PrivateSystemBus(const std::filesystem::path& folder);
    ~PrivateSystemBus();
    PrivateSystemBus(const PrivateSystemBus&) = delete;
    PrivateSystemBus& operator=(const PrivateSystemBus&) = delete;

    bool Listening() const { return m_listening; }
    // Starts the stand-in package service `script` acting as `behaviour` (ending one started before),
    // which writes what it was asked into `record`. False when it did not come up within 10 s.
    bool StartPackageService(const std::string& script, const std::string& behaviour,
                             const std::filesystem::path& record);
    void EndPackageService();

private:
    std::filesystem::path m_folder;
    pid_t m_bus = -1;
    pid_t m_service = -1;
    bool m_listening = false;
    std::optional<std::string> m_oldAddress;  // DBUS_SYSTEM_BUS_ADDRESS before (none: unset)
};

}  // namespace testkit
