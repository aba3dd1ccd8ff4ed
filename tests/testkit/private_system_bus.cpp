// The private system bus and the stand-in package service on it.
#include "tests/testkit/private_system_bus.h"

#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <fstream>
#include <thread>
#include <vector>

namespace testkit {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

// The variable that names the system bus to D-Bus clients; the constructor saves what it held
// before and the destructor restores that value or unsets it.
constexpr char ADDRESS_VARIABLE[] = "DBUS_SYSTEM_BUS_ADDRESS";

// Polls `condition` up to 500 times, 20 ms apart (about 10 s), then checks it once more, so a
// condition that comes true during the last sleep still counts.
template <typename Condition>
bool WaitFor(Condition condition) {
    for (int i = 0; i < 500 && !condition(); ++i) std::this_thread::sleep_for(20ms);
    return condition();
}

// posix_spawn does no PATH search, so argv[0] must be a full path. The child gets this process's
// environment as it is at that moment. Returns -1 when spawning fails.
pid_t Spawn(const std::vector<std::string>& argv) {
    std::vector<char*> args;
    for (const std::string& arg : argv) args.push_back(const_cast<char*>(arg.c_str()));
    args.push_back(nullptr);
    pid_t pid = -1;
    return ::posix_spawn(&pid, args[0], nullptr, nullptr, args.data(), environ) == 0 ? pid : -1;
}

// A pid of -1 or 0, as left by a failed Spawn or an earlier End, is skipped. Otherwise the child
// is sent SIGTERM and reaped, and the pid is reset so a second call does nothing.
void End(pid_t* pid) {
    if (*pid <= 0) return;
    ::kill(*pid, SIGTERM);
    ::waitpid(*pid, nullptr, 0);
    *pid = -1;
}

}  // namespace

std::string SystemBusConfig(const std::string& socket) {
    return R"(<!DOCTYPE busconfig PUBLIC "-//freedesktop//DTD D-Bus Bus Configuration 1.0//EN"
 "http://www.freedesktop.org/standards/dbus/1.0/busconfig.dtd">
<busconfig>
  <type>system</type>
  <listen>unix:path=)" + socket + R"(</listen>
  <auth>EXTERNAL</auth>
  <policy context="default">
    <allow user="*"/>
    <allow own="*"/>
    <allow send_destination="*"/>
    <allow receive_sender="*"/>
  </policy>
</busconfig>
)";
}

PrivateSystemBus::PrivateSystemBus(const fs::path& folder) : m_folder(folder) {
    if (const char* before = std::getenv(ADDRESS_VARIABLE)) m_oldAddress = before;
    const std::string socket = (folder / "system_bus").string();
    std::ofstream(folder / "bus.conf") << SystemBusConfig(socket);
    m_bus = Spawn({"/usr/bin/dbus-daemon", "--config-file=" + (folder / "bus.conf").string(), "--nofork", "--nopidfile"});
    // Listening means only that the spawn worked and the socket file appeared; --nofork keeps the
    // daemon as the spawned child, so End stops the process that m_bus names.
    m_listening = m_bus > 0 && WaitFor([&] { return fs::exists(socket); });
    if (!m_listening) ADD_FAILURE() << "the private bus never listened at " << socket;
    ::setenv(ADDRESS_VARIABLE, ("unix:path=" + socket).c_str(), 1);
}

PrivateSystemBus::~PrivateSystemBus() {
    // The service is ended before the bus it is connected to.
    EndPackageService();
    End(&m_bus);
    if (m_oldAddress)
        ::setenv(ADDRESS_VARIABLE, m_oldAddress->c_str(), 1);
    else
        ::unsetenv(ADDRESS_VARIABLE);
}

bool PrivateSystemBus::StartPackageService(const std::string& script, const std::string& behaviour,
                                           const fs::path& record) {
    // Removing any older ready and record files means the wait sees only this service's ready file
    // and the record holds only what this service was asked.
    EndPackageService();
    const fs::path ready = m_folder / "ready";
    fs::remove(ready);
    fs::remove(record);
    m_service = Spawn({"/usr/bin/python3", script, behaviour, record.string(), ready.string()});
    return m_service > 0 && WaitFor([&] { return fs::exists(ready); });
}

void PrivateSystemBus::EndPackageService() { End(&m_service); }

}  // namespace testkit
