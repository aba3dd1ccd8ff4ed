// The tests' safety catch: with LUMIRO_LAB_ONLY set, no capture device opens outside the lab's
// wizard-side namespace; inside it, and without the variable, the catch stays out of the way. The
// test main turns it on for every test program, and the namespace that counts is the thread's.
#include <gtest/gtest.h>
#include <pcap/pcap.h>
#include <sched.h>

#include <cstdlib>
#include <string>
#include <thread>

#include "link/exchange_engine.h"
#include "link/lab_guard.h"
#include "tests/labkit/lab.h"

namespace {

class LabGuardTest : public ::testing::Test {
protected:
    void SetUp() override {
        const char* was = std::getenv("LUMIRO_LAB_ONLY");
        m_had = was != nullptr;
        if (m_had) m_was = was;
    }
    void TearDown() override {
        if (m_had) {
            setenv("LUMIRO_LAB_ONLY", m_was.c_str(), 1);
        } else {
            unsetenv("LUMIRO_LAB_ONLY");
        }
    }
    bool m_had = false;
    std::string m_was;
};

TEST(LabGuardMainTest, TheTestMainTurnedTheCatchOnWhoeverStartedTheProgram) {
    const char* value = std::getenv("LUMIRO_LAB_ONLY");
    ASSERT_NE(value, nullptr);
    EXPECT_STREQ(value, "1");
}

TEST_F(LabGuardTest, OutsideTheLabNoCaptureDeviceOpensWhileTheCatchIsOn) {
    if (lumiro::labkit::InLabChild()) GTEST_SKIP() << "runs in the machine's own namespace";
    setenv("LUMIRO_LAB_ONLY", "1", 1);
    std::string why;
    EXPECT_FALSE(lumiro::link::MayOpenCaptureDevices(&why));
    EXPECT_NE(why.find("outside the network lab"), std::string::npos) << why;
    // The engine's own opening refuses too, before libpcap is asked: "lo" stands for any device.
    char errbuf[PCAP_ERRBUF_SIZE] = {};
    EXPECT_EQ(RealCaptureLibrary().open_live("lo", 1514, 0, 1, errbuf), nullptr);
    EXPECT_NE(std::string(errbuf).find("outside the network lab"), std::string::npos) << errbuf;

    unsetenv("LUMIRO_LAB_ONLY");
    EXPECT_TRUE(lumiro::link::MayOpenCaptureDevices(&why));
}

TEST_F(LabGuardTest, InsideTheLabsWizardSideTheCatchLetsCaptureOpen) {
    lumiro::labkit::LabSetup setup;
    LUMIRO_LAB_BODY(setup);
    setenv("LUMIRO_LAB_ONLY", "1", 1);
    std::string why;
    EXPECT_TRUE(lumiro::link::MayOpenCaptureDevices(&why)) << why;
    std::string which;
    EXPECT_TRUE(lumiro::link::ThreadInLabNamespace("-pc", &which));
    EXPECT_EQ(which, lumiro::labkit::ThisLab().pc_namespace);
    EXPECT_FALSE(lumiro::link::ThreadInLabNamespace("-lan", nullptr));
}

TEST_F(LabGuardTest, AThreadThatLeftTheLabsNamespaceMayNotOpenCaptureWhileItsProcessStillMay) {
    lumiro::labkit::LabSetup setup;
    LUMIRO_LAB_BODY(setup);
    setenv("LUMIRO_LAB_ONLY", "1", 1);
    bool moved = false;
    bool may_after_moving = true;
    std::string why;
    // A fresh namespace of its own for one thread only: the rest of the process stays in the lab.
    std::thread([&] {
        moved = ::unshare(CLONE_NEWNET) == 0;
        may_after_moving = lumiro::link::MayOpenCaptureDevices(&why);
    }).join();
    ASSERT_TRUE(moved) << "unshare(CLONE_NEWNET) needs root";
    EXPECT_FALSE(may_after_moving);
    EXPECT_NE(why.find("outside the network lab"), std::string::npos) << why;
    EXPECT_TRUE(lumiro::link::MayOpenCaptureDevices(nullptr));
}

}  // namespace
