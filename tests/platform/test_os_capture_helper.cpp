// The program's side of the capture helper without a network: a helper that cannot start means no
// right to capture, and says why.
#include <gtest/gtest.h>

#include <string>

#include "platform/os/capture_helper.h"
#include "platform/os/raw_capture.h"

namespace {

TEST(CaptureHelperTest, AHelperThatCannotStartGivesNoRightAndSaysWhy) {
    for (const char* path : {"/nonexistent/lumiro-capture", "/dev/null", "/etc/hostname"}) {
        SCOPED_TRACE(path);
        lumiro::platform::SetCaptureHelperPath(path);
        EXPECT_FALSE(lumiro::platform::MayOpenRawCapture());
        char errbuf[PCAP_ERRBUF_SIZE] = {};
        EXPECT_EQ(lumiro::platform::HelperOpen("pc0", errbuf), nullptr);
        EXPECT_NE(std::string(errbuf).find("cannot start the capture helper"), std::string::npos) << errbuf;
        EXPECT_EQ(lumiro::platform::CaptureHelperPid(), 0);
    }
    lumiro::platform::SetCaptureHelperPath("");
}

TEST(CaptureHelperTest, TheHelperStandsNextToTheProgram) {
    const std::string path = lumiro::platform::CaptureHelperPath();
    EXPECT_EQ(path.substr(path.rfind('/') + 1), lumiro::platform::CAPTURE_HELPER_NAME);
}

}  // namespace
