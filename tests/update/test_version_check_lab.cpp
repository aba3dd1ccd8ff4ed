// The version check in the network lab: the download server's name resolves through the pc
// namespace's own hosts file to the update server in the lan namespace.
#include <gtest/gtest.h>

#include <string>

#include "platform/os/winsock.h"
#include "tests/labkit/lab.h"
#include "update/version_check.h"

namespace {

using lumiro::update::VersionCheckSettings;

// The production host and port; only the waits are shortened, so that a fault fails quickly.
void UseShortWaits() {
    VersionCheckSettings settings;
    settings.pause_ms = 0;
    settings.connect_timeout_ms = 5000;
    settings.io_timeout_ms = 5000;
    lumiro::update::SetVersionCheckSettings(settings);
}

TEST(VersionCheckLab, TheDownloadServerNameReachesTheLabServer) {
    lumiro::labkit::LabSetup setup;
    setup.update_version = "1.05";
    LUMIRO_LAB_BODY(setup);

    UseShortWaits();
    std::wstring reply;
    EXPECT_EQ(FetchVersionText(VERSION_REQUEST, reply), 0);
    EXPECT_EQ(reply, L"1.05");
    EXPECT_TRUE(IsNewerVersion(reply));
    const std::string log = lumiro::labkit::ThisLab().update_log;
    EXPECT_EQ(lumiro::labkit::CountLogLines(log, "request bytes=60", "lumiro_network_printer_setup.version"), 1)
        << lumiro::labkit::ReadLog(log);
}

TEST(VersionCheckLab, WithoutAServerTheNameResolvesAndTheConnectionFails) {
    lumiro::labkit::LabSetup setup;
    LUMIRO_LAB_BODY(setup);

    UseShortWaits();
    EXPECT_NE(gethostbyname("download.lumiro.example"), nullptr);
    std::wstring reply;
    EXPECT_EQ(FetchVersionText(VERSION_REQUEST, reply), -1);
    EXPECT_EQ(reply, L"");
}

}  // namespace
