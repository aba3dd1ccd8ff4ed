// Lab tests: a test body that runs inside the pc namespace of a network lab of its own, with simulated boxes.
//
// A lab test is an ordinary GoogleTest test whose first statement is LUMIRO_LAB_BODY:
//
//   #include "tests/labkit/box_file.h"
//   #include "tests/labkit/lab.h"
//
//   TEST(ExchangeLab, TwoBoxesAnswer) {
//       lumiro::labkit::LabSetup setup;
//       setup.boxes = lumiro::labkit::BoxFileText({lumiro::labkit::PrinterBox(1), lumiro::labkit::PrinterBox(2)});
//       LUMIRO_LAB_BODY(setup);
//       // From here on we are a child process inside <prefix>-pc: adapter pc0 (lumiro::labkit::PC_MAC[0])
//       // is up, and devicesim answers for the two boxes on the other end of the wire.
//       ... run the exchange on "pc0" ...
//       EXPECT_EQ(lumiro::labkit::CountLogLines(lumiro::labkit::ThisLab().log, "recv"), 2);
//   }
//
// How it works. In the test process (the parent) LUMIRO_LAB_BODY:
//   - skips the test with a clear message unless it runs as root;
//   - picks a prefix of its own ("lumiro-t<pid>-<n>"), so lab tests can run in parallel, and first
//     removes labs left by test processes that no longer exist;
//   - writes the box texts into files of a private temporary folder;
//   - runs `tools/netlab/netlab run --prefix P --boxes F [--boxes2 F2] -- <this test binary>
//     --gtest_filter=<this test>` in a process group of its own: netlab brings the lab up, starts
//     devicesim in P-lan, runs the child in P-pc through `ip netns exec` (so /sys belongs to that
//     namespace), stops devicesim afterwards;
//   - kills the whole group when setup.timeout_seconds pass; removes the lab (`netlab down`) and the
//     temporary folder; fails the test when the child did not exit 0 (its own output, with the
//     failed expectations, is printed above by the child), and returns.
// In the child the same macro sees that it is the child of this very test and lets the body run.
// Everything the body sends stays on the lab's veth pairs.
//
// Capturing inside a body: libpcap 1.10 on Linux (TPACKET_V3) lets a blocking pcap_next_ex wait
// until a frame arrives, whatever the read timeout given to pcap_open_live; a body that must stop
// listening at a time sets pcap_setnonblock and polls (tests/tools/test_devicesim_lab.cpp does).
//
// Threads: call LUMIRO_LAB_BODY on the test's main thread before starting any other thread (the
// parent spawns processes; the child must not be re-entered).
#pragma once

#include <array>
#include <string>

namespace lumiro::labkit {

// The lab's fixed names (see tools/netlab/netlab).
inline constexpr std::array<const char*, 2> PC_IFACE = {"pc0", "pc1"};
inline constexpr std::array<const char*, 2> LAN_IFACE = {"lan0", "lan1"};
inline constexpr unsigned char PC_MAC[2][6] = {{0x02, 0x4c, 0x00, 0x00, 0x00, 0x10}, {0x02, 0x4c, 0x00, 0x00, 0x00, 0x11}};
inline constexpr unsigned char LAN_MAC[2][6] = {{0x02, 0x4c, 0x00, 0x00, 0x01, 0x10}, {0x02, 0x4c, 0x00, 0x00, 0x01, 0x11}};

struct LabSetup {
    int pairs = 1;             // 2 adds pc1 <-> lan1
    std::string boxes;         // box-file text for devicesim on lan0; empty: no simulator there
    std::string boxes2;        // box-file text for devicesim on lan1; not empty implies two pairs
    int timeout_seconds = 240;  // the whole child run, lab set-up included
    // The download server in P-lan on 10.77.0.1:80 (the pc side resolves download.lumiro.example to
    // it); started when any of these is set, else the name resolves and nothing answers.
    std::string update_version;  // the version text it answers (update-server's default: 1.05)
    std::string update_mode;     // plain, silent, pieces, status-line, close, stream or trickle
    std::string update_files;    // folder of installers it serves
    std::string update_signature;  // what it serves as NAME.sig (update-server --signature); empty: good
    // Real CUPS on both sides (netlab run --cups): the child's libcups uses the pc side's private
    // cupsd; LUMIRO_LAB_CUPS_BOX and LUMIRO_LAB_CUPS_PC name the two schedulers' folders.
    bool cups = false;
    // The pc side's cupsd with Debian's default policy (netlab --cups-pc-policy debian): only root
    // and members of lpadmin add printers; implies cups.
    bool cups_debian_policy = false;
};

// What the child sees of its lab.
struct LabInfo {
    std::string prefix;         // P
    std::string pc_namespace;   // P-pc, where the child runs
    std::string lan_namespace;  // P-lan, where the simulators run
    std::string log;            // devicesim log of lan0 ("" without a simulator there)
    std::string log2;           // devicesim log of lan1
    std::string update_log;     // the update server's log ("" without one)
};

enum class Side {
    Skip,    // not root: the macro skips the test
    Parent,  // the lab run is over and judged: the macro returns
    Child,   // inside the lab: the body runs
};

// The work behind LUMIRO_LAB_BODY; *skip_reason receives the message for a skip.
Side EnterLab(const LabSetup& setup, std::string* skip_reason);

// In the child: the lab's names, from the environment netlab sets.
LabInfo ThisLab();

// True inside a lab child (any test's).
bool InLabChild();

// The lines of a devicesim log, and how many of them contain every given word. Safe while the
// simulator still writes (a half-written last line is left out).
std::string ReadLog(const std::string& path);
int CountLogLines(const std::string& path, const std::string& word, const std::string& word2 = "");

// Where the lab script and the simulator of this build are.
std::string NetlabPath();
std::string DevicesimPath();

// Runs a shell command line and returns its exit status (-1 when it could not run); the child uses
// it to add interfaces inside its own namespace ("ip link add ...").
int Shell(const std::string& command_line);

// A shell command line's standard output (its errors go where the test's own go).
std::string CommandOutput(const std::string& command_line);
// A file's whole contents; "" when it cannot be read.
std::string ReadFile(const std::string& path);

// A program run to its end: its exit status (as Shell gives it) and everything it wrote.
struct ProgramRun {
    int status = -1;
    std::string out;
    std::string err;
};
ProgramRun RunCollecting(const std::string& command_line);

// The print queues on the computer's side of the lab, as `lpstat -v` lists them.
std::string ComputerQueues();
// The command line with CUPS_SERVER set to the box side's scheduler (the lab's --cups, whose
// folder is in LUMIRO_LAB_CUPS_BOX); the box side must run one.
std::string OnBoxCups(const std::string& command_line);

}  // namespace lumiro::labkit

#define LUMIRO_LAB_BODY(setup)                                                                    \
    do {                                                                                         \
        std::string lumiro_lab_skip_reason_;                                                     \
        const ::lumiro::labkit::Side lumiro_lab_side_ =                                          \
            ::lumiro::labkit::EnterLab((setup), &lumiro_lab_skip_reason_);                        \
        if (lumiro_lab_side_ == ::lumiro::labkit::Side::Skip) GTEST_SKIP() << lumiro_lab_skip_reason_; \
        if (lumiro_lab_side_ == ::lumiro::labkit::Side::Parent) return;                          \
    } while (0)
