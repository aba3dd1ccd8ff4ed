// The lab script itself: idempotent set-up and removal, nothing added to this machine's own namespace or
// name files, the pc side's hosts file, run's status.
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <string>

#include "tests/labkit/lab.h"

namespace {

using lumiro::labkit::CommandOutput;
using lumiro::labkit::DevicesimPath;
using lumiro::labkit::NetlabPath;
using lumiro::labkit::Shell;

class NetlabTest : public ::testing::Test {
protected:
    void SetUp() override {
        if (::geteuid() != 0) GTEST_SKIP() << "lab test: needs root to create network namespaces (run as root, as CI does)";
        m_prefix = "lumiro-nl" + std::to_string(::getpid());
        m_netlab = NetlabPath() + " ";
    }
    void TearDown() override {
        if (!m_prefix.empty()) Shell(m_netlab + "down --prefix " + m_prefix + " >/dev/null 2>&1");
    }
    std::string m_prefix;
    std::string m_netlab;
};

TEST_F(NetlabTest, UpAndDownAreIdempotentAndLeaveOurOwnNamespaceAlone) {
    const std::string own_links = CommandOutput("ip -o link show | cut -d: -f2");
    const std::string own_hosts = CommandOutput("cat /etc/hosts");
    const std::string own_resolver = CommandOutput("cat /etc/resolv.conf");
    ASSERT_EQ(Shell(m_netlab + "up --prefix " + m_prefix), 0);
    ASSERT_EQ(Shell(m_netlab + "up --prefix " + m_prefix + " --pairs 2"), 0);
    ASSERT_EQ(Shell(m_netlab + "up --prefix " + m_prefix + " --pairs 2"), 0);
    EXPECT_EQ(CommandOutput("ip -o link show | cut -d: -f2"), own_links);

    const std::string pc = CommandOutput("ip -n " + m_prefix + "-pc -br link show");
    const std::string lan = CommandOutput("ip -n " + m_prefix + "-lan -br link show");
    EXPECT_NE(pc.find("02:4c:00:00:00:10"), std::string::npos) << pc;
    EXPECT_NE(pc.find("02:4c:00:00:00:11"), std::string::npos) << pc;
    EXPECT_NE(lan.find("02:4c:00:00:01:10"), std::string::npos) << lan;
    EXPECT_NE(lan.find("02:4c:00:00:01:11"), std::string::npos) << lan;

    // run: the command sees the pc namespace's own /sys; its status comes back.
    EXPECT_EQ(Shell(m_netlab + "run --prefix " + m_prefix +
                    " -- sh -c 'test \"$(cat /sys/class/net/pc0/address)\" = 02:4c:00:00:00:10 && exit 7'"),
              7);

    // The pc namespace has hosts and resolver files of its own: the download server's name is the
    // lan end's address there, and nowhere else.
    const std::string etc = "/etc/netns/" + m_prefix + "-pc/";
    const std::string hosts = CommandOutput("cat " + etc + "hosts");
    EXPECT_NE(hosts.find("127.0.0.1\tlocalhost\n"), std::string::npos) << hosts;
    EXPECT_NE(hosts.find("10.77.0.1\tdownload.lumiro.example\n"), std::string::npos) << hosts;
    EXPECT_NE(CommandOutput("cat " + etc + "resolv.conf").find("nameserver 127.0.0.1"), std::string::npos);
    EXPECT_EQ(CommandOutput("ip netns exec " + m_prefix + "-pc getent hosts download.lumiro.example | cut -d' ' -f1"),
              "10.77.0.1\n");
    EXPECT_EQ(CommandOutput("cat /etc/hosts"), own_hosts);
    EXPECT_EQ(CommandOutput("cat /etc/resolv.conf"), own_resolver);

    ASSERT_EQ(Shell(m_netlab + "down --prefix " + m_prefix), 0);
    ASSERT_EQ(Shell(m_netlab + "down --prefix " + m_prefix), 0);
    EXPECT_FALSE(std::filesystem::exists("/run/netns/" + m_prefix + "-pc"));
    EXPECT_FALSE(std::filesystem::exists("/run/netns/" + m_prefix + "-lan"));
    EXPECT_FALSE(std::filesystem::exists(etc));
    EXPECT_EQ(CommandOutput("ip -o link show | cut -d: -f2"), own_links);
    EXPECT_EQ(CommandOutput("cat /etc/hosts"), own_hosts);
}

TEST_F(NetlabTest, RefusesBadInputAndTheSimulatorRefusesOurOwnNamespace) {
    EXPECT_NE(Shell(m_netlab + "up --prefix '../x' 2>/dev/null"), 0);
    EXPECT_NE(Shell(m_netlab + "up --pairs 3 --prefix " + m_prefix + " 2>/dev/null"), 0);
    EXPECT_NE(Shell(m_netlab + "run --prefix " + m_prefix + " --boxes /nonexistent -- true 2>/dev/null"), 0);
    // An update server that cannot start stops the run before the command.
    EXPECT_NE(Shell(m_netlab + "run --prefix " + m_prefix + " --update-mode loud -- true 2>/dev/null"), 0);
    // Started outside the lab, the simulator stops before it opens any interface.
    const std::string boxes = std::string(LUMIRO_TEST_BOXES_DIR) + "/demo.boxes";
    EXPECT_EQ(Shell(DevicesimPath() + " --iface lo --boxes " + boxes + " 2>/dev/null"), 3);
}

}  // namespace
