// The package service client against a stand-in service on a private system bus: the transaction
// it asks for (the file, no "only trusted" flag, the interactive hint), the progress it passes on,
// and every way a transaction can end that is not an installation reported as a failure: refused
// by polkit or cancelled, an error even when followed by success, the service refusing the call,
// going away, destroying the transaction or never finishing, and no service or no bus at all.
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <thread>
#include <vector>

#include "platform/os/package_service.h"

extern char** environ;

namespace {

namespace fs = std::filesystem;
using lumiro::platform::InstallPackageFile;
using lumiro::platform::PackageInstallLimits;
using lumiro::platform::PackageInstallResult;
using lumiro::platform::PackageInstallResultName;
using namespace std::chrono_literals;

constexpr char BUS_CONFIG[] = R"(<!DOCTYPE busconfig PUBLIC "-//freedesktop//DTD D-Bus Bus Configuration 1.0//EN"
 "http://www.freedesktop.org/standards/dbus/1.0/busconfig.dtd">
<busconfig>
  <type>system</type>
  <listen>unix:path=@SOCKET@</listen>
  <auth>EXTERNAL</auth>
  <policy context="default">
    <allow user="*"/>
    <allow own="*"/>
    <allow send_destination="*"/>
    <allow receive_sender="*"/>
  </policy>
</busconfig>
)";

std::string ReadAll(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

template <typename Condition>
bool WaitFor(Condition condition) {
    for (int i = 0; i < 500 && !condition(); ++i) std::this_thread::sleep_for(20ms);
    return condition();
}

pid_t Spawn(const std::vector<std::string>& argv) {
    std::vector<char*> args;
    for (const std::string& arg : argv) args.push_back(const_cast<char*>(arg.c_str()));
    args.push_back(nullptr);
    pid_t pid = -1;
    if (::posix_spawn(&pid, args[0], nullptr, nullptr, args.data(), environ) != 0) return -1;
    return pid;
}

void End(pid_t* pid) {
    if (*pid <= 0) return;
    ::kill(*pid, SIGTERM);
    ::waitpid(*pid, nullptr, 0);
    *pid = -1;
}

class PackageServiceTest : public ::testing::Test {
protected:
    void SetUp() override {
        char pattern[] = "/tmp/lumiro-package-service-XXXXXX";
        ASSERT_NE(nullptr, ::mkdtemp(pattern));
        m_dir = pattern;
        const std::string socket = (m_dir / "system_bus").string();
        std::string config = BUS_CONFIG;
        config.replace(config.find("@SOCKET@"), 8, socket);
        std::ofstream(m_dir / "bus.conf") << config;
        m_bus = Spawn({"/usr/bin/dbus-daemon", "--config-file=" + (m_dir / "bus.conf").string(), "--nofork",
                       "--nopidfile"});
        ASSERT_GT(m_bus, 0);
        ASSERT_TRUE(WaitFor([&] { return fs::exists(socket); })) << "the private bus never listened";
        const char* before = std::getenv("DBUS_SYSTEM_BUS_ADDRESS");
        m_hadAddress = before != nullptr;
        if (m_hadAddress) m_oldAddress = before;
        ::setenv("DBUS_SYSTEM_BUS_ADDRESS", ("unix:path=" + socket).c_str(), 1);
        m_package = m_dir / "lumiro-wizard-update.deb";
        std::ofstream(m_package) << "!<arch>\nthe rest of a package";
    }
    void TearDown() override {
        End(&m_service);
        End(&m_bus);
        if (m_hadAddress)
            ::setenv("DBUS_SYSTEM_BUS_ADDRESS", m_oldAddress.c_str(), 1);
        else
            ::unsetenv("DBUS_SYSTEM_BUS_ADDRESS");
        fs::remove_all(m_dir);
    }

    void StartService(const std::string& behaviour) {
        End(&m_service);
        fs::remove(m_dir / "ready");
        fs::remove(m_dir / "record");
        m_service = Spawn({"/usr/bin/python3", LUMIRO_FAKE_PACKAGE_SERVICE, behaviour, (m_dir / "record").string(),
                           (m_dir / "ready").string()});
        ASSERT_GT(m_service, 0);
        ASSERT_TRUE(WaitFor([&] { return fs::exists(m_dir / "ready"); })) << "the stand-in service never came up";
    }

    lumiro::platform::PackageInstallOutcome Install(std::vector<unsigned>* percentages = nullptr,
                                                    PackageInstallLimits limits = PackageInstallLimits{}) {
        return InstallPackageFile(
            m_package.string(), [percentages](unsigned p) { if (percentages != nullptr) percentages->push_back(p); },
            limits);
    }

    std::string Record() const { return ReadAll(m_dir / "record"); }

    fs::path m_dir;
    fs::path m_package;
    pid_t m_bus = -1;
    pid_t m_service = -1;
    bool m_hadAddress = false;
    std::string m_oldAddress;
};

TEST_F(PackageServiceTest, TheFileIsHandedOverWithoutOnlyTrustedAndItsProgressFollowedToTheEnd) {
    StartService("success");
    std::vector<unsigned> percentages;
    const auto outcome = Install(&percentages);
    EXPECT_STREQ("Installed", PackageInstallResultName(outcome.result));
    EXPECT_EQ(1u, outcome.exit_code);
    EXPECT_EQ(0u, outcome.error_code);
    // 101 means "not known" and is not passed on.
    EXPECT_EQ((std::vector<unsigned>{40, 70}), percentages);
    EXPECT_EQ("hints interactive=true\nflags 0\nfile " + m_package.string() + "\nstarts !<arch>\n", Record());
}

TEST_F(PackageServiceTest, EveryEndThatIsNotAnInstallationIsAFailure) {
    const struct {
        const char* behaviour;
        PackageInstallResult result;
    } cases[] = {
        {"not-authorized", PackageInstallResult::NotAuthorized},
        {"cancelled", PackageInstallResult::NotAuthorized},
        {"failure", PackageInstallResult::Failed},
        {"error-then-success", PackageInstallResult::Failed},
        {"reject-call", PackageInstallResult::Failed},
        {"destroyed", PackageInstallResult::Failed},
        {"vanish", PackageInstallResult::Failed},
    };
    for (const auto& c : cases) {
        StartService(c.behaviour);
        EXPECT_STREQ(PackageInstallResultName(c.result), PackageInstallResultName(Install().result)) << c.behaviour;
    }
}

TEST_F(PackageServiceTest, AServiceThatNeverFinishesIsLeftAtTheTimeLimit) {
    StartService("silent");
    PackageInstallLimits limits;
    limits.whole = 1500ms;
    const auto started = std::chrono::steady_clock::now();
    EXPECT_STREQ("Failed", PackageInstallResultName(Install(nullptr, limits).result));
    EXPECT_LT(std::chrono::steady_clock::now() - started, 20s);
}

TEST_F(PackageServiceTest, NoServiceOnTheBusAndNoBusAtAllAreToldApart) {
    EXPECT_STREQ("NoService", PackageInstallResultName(Install().result)) << "a bus without the service";
    ::setenv("DBUS_SYSTEM_BUS_ADDRESS", ("unix:path=" + (m_dir / "no_such_bus").string()).c_str(), 1);
    EXPECT_STREQ("NoService", PackageInstallResultName(Install().result)) << "no bus";
}

}  // namespace
