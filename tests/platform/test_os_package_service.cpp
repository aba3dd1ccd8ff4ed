// The package service client against a stand-in service on a private system bus: the transaction
// it asks for (the file, no "only trusted" flag, the interactive hint), the progress it passes on,
// and every way a transaction can end that is not an installation reported as a failure: refused
// by polkit or cancelled, an error even when followed by success, the service refusing the call,
// going away, destroying the transaction or never finishing, and no service or no bus at all.
#include <unistd.h>

#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include "platform/os/package_service.h"
#include "tests/testkit/files.h"
#include "tests/testkit/private_system_bus.h"

namespace {

namespace fs = std::filesystem;
using lumiro::platform::InstallPackageFile;
using lumiro::platform::PackageInstallLimits;
using lumiro::platform::PackageInstallResult;
using lumiro::platform::PackageInstallResultName;
using namespace std::chrono_literals;

class PackageServiceTest : public ::testing::Test {
protected:
    void SetUp() override {
        char pattern[] = "/tmp/lumiro-package-service-XXXXXX";
        ASSERT_NE(nullptr, ::mkdtemp(pattern));
        m_dir = pattern;
        m_bus = std::make_unique<testkit::PrivateSystemBus>(m_dir);
        ASSERT_TRUE(m_bus->Listening());
        m_package = m_dir / "lumiro-wizard-update.deb";
        std::ofstream(m_package) << "!<arch>\nthe rest of a package";
    }
    void TearDown() override {
        m_bus.reset();
        fs::remove_all(m_dir);
    }

    void StartService(const std::string& behaviour) {
        ASSERT_TRUE(m_bus->StartPackageService(LUMIRO_FAKE_PACKAGE_SERVICE, behaviour, m_dir / "record"))
            << "the stand-in service never came up";
    }

    lumiro::platform::PackageInstallOutcome Install(std::vector<unsigned>* percentages = nullptr,
                                                    PackageInstallLimits limits = PackageInstallLimits{}) {
        return InstallPackageFile(
            m_package.string(), [percentages](unsigned p) { if (percentages != nullptr) percentages->push_back(p); },
            limits);
    }

    std::string Record() const { return testkit::ReadAll(m_dir / "record"); }

    fs::path m_dir;
    fs::path m_package;
    std::unique_ptr<testkit::PrivateSystemBus> m_bus;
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
