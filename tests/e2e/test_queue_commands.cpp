// lumiro-wizard --add, --test-page and the repair of a moved box's queue by --discover, in the network
// lab with real CUPS on both sides: the box side's cupsd on the boxes' addresses, a private cupsd on
// the computer's side (CUPS_SERVER), as an administrator would run them there.
#include <gtest/gtest.h>

#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <nlohmann/json.hpp>
#include <string>

#include "tests/labkit/box_file.h"
#include "tests/labkit/lab.h"

namespace {

using namespace lumiro::labkit;

std::string StateDir() { return "/tmp/lumiro-e2e-state-" + std::to_string(::getpid()); }

// The wizard with these arguments and a state folder of this test's own.
ProgramRun RunWizard(const std::string& args) {
    return RunCollecting("LUMIRO_STATE_DIR=" + StateDir() + " " + LUMIRO_WIZARD_PATH + " " + args);
}

class QueueCommandsLab : public ::testing::Test {
protected:
    void TearDown() override { std::filesystem::remove_all(StateDir()); }
};

TEST_F(QueueCommandsLab, AddByMacAndByIpMakesTheQueueASecondAddReusesItAnUnknownBoxFails) {
    LabSetup setup;
    setup.boxes = ExampleBoxes("demo.boxes");
    setup.cups = true;
    LUMIRO_LAB_BODY(setup);

    ProgramRun run = RunWizard("--add 02:4c:10:00:00:01");
    ASSERT_EQ(run.status, 0) << run.err;
    EXPECT_NE(run.out.find("queue Office_Printer\ndevice ipp://192.168.0.1:631/printers/Office%20Printer\n"), std::string::npos)
        << run.out;
    EXPECT_NE(ComputerQueues().find("device for Office_Printer: ipp://192.168.0.1:631/printers/Office%20Printer"), std::string::npos);

    run = RunWizard("--add 192.168.0.20 --json");
    ASSERT_EQ(run.status, 0) << run.err;
    nlohmann::json doc = nlohmann::json::parse(run.out);
    EXPECT_EQ(doc["queue"], "Colour_Inkjet");
    EXPECT_EQ(doc["device"], "ipp://192.168.0.20:6310/printers/Colour%20Inkjet");
    EXPECT_EQ(doc["reused"], false);
    EXPECT_EQ(doc["box"]["mac"], "02:4c:10:00:00:02");

    run = RunWizard("--add 02:4C:10:00:00:02 --json");
    ASSERT_EQ(run.status, 0) << run.err;
    doc = nlohmann::json::parse(run.out);
    EXPECT_EQ(doc["queue"], "Colour_Inkjet");
    EXPECT_EQ(doc["reused"], true);
    EXPECT_EQ(CommandOutput("lpstat -v 2>/dev/null | grep -c Colour_Inkjet"), "1\n");

    // Both boxes are remembered by their MACs in the state folder.
    const std::string remembered = ReadFile(StateDir() + "/remembered_boxes");
    EXPECT_NE(remembered.find("02:4c:10:00:00:01\tOffice_Printer\tipp://192.168.0.1:631/"), std::string::npos) << remembered;
    EXPECT_NE(remembered.find("02:4c:10:00:00:02\tColour_Inkjet\tipp://192.168.0.20:6310/"), std::string::npos);

    // No such box: exit 1, and the message says what was looked for and where.
    for (const char* unknown : {"02:4c:10:00:00:77", "192.168.0.77"}) {
        run = RunWizard(std::string("--add ") + unknown);
        EXPECT_EQ(run.status, 1) << unknown;
        EXPECT_NE(run.err.find(unknown), std::string::npos) << run.err;
        EXPECT_NE(run.err.find("pc0 (02:4c:00:00:00:10"), std::string::npos) << run.err;
        EXPECT_TRUE(run.out.empty()) << run.out;
    }
    EXPECT_EQ(RunWizard("--add nonsense").status, 2);
}

// A state folder that is a link to another folder: the add is refused before anything is searched
// or added, the message names the folder and why, and nothing is written where the link points.
TEST_F(QueueCommandsLab, AddWithAStateFolderThatIsALinkIsRefusedAndWritesNothingInTheLinksTarget) {
    LabSetup setup;
    setup.boxes = ExampleBoxes("demo.boxes");
    setup.cups = true;
    LUMIRO_LAB_BODY(setup);
    const std::string target = StateDir() + "-target";
    std::filesystem::create_directories(target);
    std::filesystem::create_directory_symlink(target, StateDir());

    const ProgramRun run = RunWizard("--add 02:4c:10:00:00:01");
    EXPECT_NE(run.status, 0) << run.out;
    EXPECT_NE(run.err.find("'" + StateDir() + "' is a symbolic link"), std::string::npos) << run.err;
    EXPECT_TRUE(run.out.empty()) << run.out;
    EXPECT_TRUE(std::filesystem::is_empty(target)) << "the refused add wrote into the link's target";
    EXPECT_EQ(ComputerQueues().find("Office_Printer"), std::string::npos) << ComputerQueues();
    std::filesystem::remove_all(target);
}

TEST_F(QueueCommandsLab, AddBySomeoneWhoMayNotAdministerPrintersSaysWhoMayAndMakesNoQueue) {
    LabSetup setup;
    setup.boxes = ExampleBoxes("demo.boxes");
    setup.cups_debian_policy = true;
    LUMIRO_LAB_BODY(setup);
    // Nobody, with the capture right the package gives the program, and a state folder of its own.
    const ProgramRun run = RunCollecting("LUMIRO_STATE_DIR=" + StateDir() +
                                         " setpriv --reuid=65534 --regid=65534 --clear-groups --inh-caps=+net_raw"
                                         " --ambient-caps=+net_raw " LUMIRO_WIZARD_PATH " --add 02:4c:10:00:00:01");
    EXPECT_EQ(run.status, 1) << run.err;
    EXPECT_NE(run.err.find("needs the right to administer printers, which members of the group 'lpadmin' have"),
              std::string::npos)
        << run.err;
    EXPECT_EQ(ComputerQueues(), "");
    EXPECT_TRUE(run.out.empty()) << run.out;
}

TEST_F(QueueCommandsLab, TestPageExitsZeroWhenPrintedAndOneWithTheReasonOtherwise) {
    LabSetup setup;
    setup.boxes = ExampleBoxes("demo.boxes");
    setup.cups = true;
    LUMIRO_LAB_BODY(setup);
    ASSERT_EQ(RunWizard("--add 02:4c:10:00:00:01").status, 0);

    ProgramRun run = RunWizard("--test-page Office_Printer");
    EXPECT_EQ(run.status, 0) << run.out << run.err;
    EXPECT_NE(run.out.find("test page sent to Office_Printer as job "), std::string::npos) << run.out;
    EXPECT_NE(run.out.find("\nprinted\n"), std::string::npos) << run.out;

    // The box's queue is stopped: the job waits there, and the command says why.
    ASSERT_EQ(Shell(OnBoxCups("cupsdisable 'Office Printer'")), 0);
    run = RunWizard("--test-page Office_Printer");
    EXPECT_EQ(run.status, 1) << run.out;
    EXPECT_NE(run.err.find("not printed: the queue is stopped (Paused)"), std::string::npos) << run.err;

    // The box's queue refuses jobs.
    ASSERT_EQ(Shell(OnBoxCups("cupsenable 'Office Printer'") + " && " + OnBoxCups("cupsreject 'Office Printer'")), 0);
    run = RunWizard("--test-page Office_Printer");
    EXPECT_EQ(run.status, 1) << run.out;
    EXPECT_NE(run.err.find("not printed: the job was refused"), std::string::npos) << run.err;

    run = RunWizard("--test-page No_Such_Queue");
    EXPECT_EQ(run.status, 1);
    EXPECT_NE(run.err.find("no queue named No_Such_Queue"), std::string::npos) << run.err;
}

// The box answers on pc0 at one address; then pc0 goes and the same box (by its MAC) answers on pc1
// at another, as a DHCP box that came back elsewhere.
void MoveTheBox() {
    ASSERT_EQ(Shell("ip link set pc0 down && ip link set pc1 up && ip route replace default via 10.78.0.1 dev pc1"), 0);
}

LabSetup MovingBoxLab() {
    LabSetup setup;
    setup.boxes = BoxFileText({DemoNasAt("192.168.0.20")});
    setup.boxes2 = BoxFileText({DemoNasAt("192.168.0.21")});
    setup.cups = true;
    return setup;
}

TEST_F(QueueCommandsLab, ABoxThatMovedHasItsQueueRepairedByTheNextSearchOnce) {
    LUMIRO_LAB_BODY(MovingBoxLab());
    ASSERT_EQ(Shell("ip link set pc1 down"), 0);
    ASSERT_EQ(RunWizard("--add 02:4c:10:00:00:02").status, 0);
    ASSERT_NE(ComputerQueues().find("device for Colour_Inkjet: ipp://192.168.0.20:6310/"), std::string::npos) << ComputerQueues();
    // A job waits in the queue meanwhile (the box is away): it stays with the queue.
    ASSERT_EQ(Shell("cupsdisable Colour_Inkjet && lp -d Colour_Inkjet /usr/share/cups/data/testprint >/dev/null"), 0);

    MoveTheBox();
    ProgramRun run = RunWizard("--discover");
    ASSERT_EQ(run.status, 0) << run.err;
    EXPECT_NE(run.out.find("Queue Colour_Inkjet repaired: box 02:4c:10:00:00:02 moved from 192.168.0.20:6310 to "
                           "192.168.0.21:6310"),
              std::string::npos)
        << run.out;
    EXPECT_NE(ComputerQueues().find("device for Colour_Inkjet: ipp://192.168.0.21:6310/printers/Colour%20Inkjet"), std::string::npos)
        << ComputerQueues();
    EXPECT_EQ(CommandOutput("lpstat -v 2>/dev/null | grep -c Colour_Inkjet"), "1\n");
    EXPECT_EQ(CommandOutput("lpstat -o Colour_Inkjet 2>/dev/null | wc -l"), "1\n");  // the waiting job is still there

    // Said once: the next search finds the box where its queue prints.
    run = RunWizard("--discover --json");
    ASSERT_EQ(run.status, 0) << run.err;
    EXPECT_TRUE(nlohmann::json::parse(run.out)["repaired_queues"].empty()) << run.out;

    // And the repaired queue prints on the box.
    ASSERT_EQ(Shell("cupsenable Colour_Inkjet"), 0);
    run = RunWizard("--test-page Colour_Inkjet");
    EXPECT_EQ(run.status, 0) << run.out << run.err;
}

// Another printer at `address` ("IP:PORT", on the box side): the box side's scheduler gives way to
// one of its own that shares a printer of the same name with another printer-uuid. Stopped again
// when the object goes.
class AnotherPrinterAt {
public:
    explicit AnotherPrinterAt(const std::string& address)
        : m_dir("/tmp/lumiro-e2e-other-printer-" + std::to_string(::getpid())),
          m_labcups(std::filesystem::path(NetlabPath()).parent_path() / "labcups") {
        const std::string lan = "ip netns exec " + ThisLab().lan_namespace + " ";
        m_bStarted = Shell(lan + m_labcups + " stop " + std::getenv("LUMIRO_LAB_CUPS_BOX")) == 0 &&
                     Shell(lan + m_labcups + " start " + m_dir + " --listen " + address +
                           " --queue 'Colour Inkjet|Local Raw Printer|urn:uuid:00000000-0000-4000-8000-00000000bad1' >/dev/null") == 0;
    }
    ~AnotherPrinterAt() {
        Shell(m_labcups + " stop " + m_dir);
        std::filesystem::remove_all(m_dir);
    }
    bool Started() const { return m_bStarted; }

private:
    std::string m_dir;
    std::string m_labcups;
    bool m_bStarted = false;
};

// A host that answers the search with the remembered box's MAC and the address of another printer
// (a box that was not moved, but imitated): the queue stays where it prints, and the search says
// that the box answered from an address the wizard could not confirm.
TEST_F(QueueCommandsLab, ABoxMetWhereAnotherPrinterAnswersLeavesTheQueueAlone) {
    LUMIRO_LAB_BODY(MovingBoxLab());
    ASSERT_EQ(Shell("ip link set pc1 down"), 0);
    ASSERT_EQ(RunWizard("--add 02:4c:10:00:00:02").status, 0);
    const std::string remembered = ReadFile(StateDir() + "/remembered_boxes");
    EXPECT_NE(remembered.find("\turn:uuid:"), std::string::npos) << "the printer's uuid is remembered: " << remembered;
    AnotherPrinterAt other("192.168.0.21:6310");
    ASSERT_TRUE(other.Started());
    MoveTheBox();

    ProgramRun run = RunWizard("--discover");
    ASSERT_EQ(run.status, 0) << run.err;
    EXPECT_NE(run.out.find("Queue Colour_Inkjet not repaired: box 02:4c:10:00:00:02 answered from 192.168.0.21:6310, an "
                           "address the wizard could not confirm; the queue still prints to 192.168.0.20:6310"),
              std::string::npos)
        << run.out;
    EXPECT_NE(ComputerQueues().find("device for Colour_Inkjet: ipp://192.168.0.20:6310/printers/Colour%20Inkjet"), std::string::npos)
        << ComputerQueues();

    run = RunWizard("--discover --json");
    ASSERT_EQ(run.status, 0) << run.err;
    const nlohmann::json doc = nlohmann::json::parse(run.out);
    EXPECT_TRUE(doc["repaired_queues"].empty()) << run.out;
    ASSERT_EQ(doc["unconfirmed_boxes"].size(), 1u) << run.out;
    EXPECT_EQ(doc["unconfirmed_boxes"][0]["queue"], "Colour_Inkjet");
    EXPECT_EQ(doc["unconfirmed_boxes"][0]["answered_device"], "ipp://192.168.0.21:6310/printers/Colour%20Inkjet");
    EXPECT_EQ(ReadFile(StateDir() + "/remembered_boxes"), remembered) << "the remembered device stays too";
}

TEST_F(QueueCommandsLab, AQueueEditedByHandIsNotTouchedAndJsonNamesEachRepair) {
    LUMIRO_LAB_BODY(MovingBoxLab());
    ASSERT_EQ(Shell("ip link set pc1 down"), 0);
    ASSERT_EQ(RunWizard("--add 02:4c:10:00:00:02").status, 0);
    ASSERT_EQ(Shell("lpadmin -p Colour_Inkjet -v ipp://10.9.9.9:631/printers/by-hand"), 0);
    MoveTheBox();
    ProgramRun run = RunWizard("--discover --json");
    ASSERT_EQ(run.status, 0) << run.err;
    EXPECT_TRUE(nlohmann::json::parse(run.out)["repaired_queues"].empty()) << run.out;
    EXPECT_NE(ComputerQueues().find("device for Colour_Inkjet: ipp://10.9.9.9:631/printers/by-hand"), std::string::npos) << ComputerQueues();

    // Set back to where the wizard had pointed it, the queue is the wizard's again and is repaired.
    ASSERT_EQ(Shell("lpadmin -p Colour_Inkjet -v 'ipp://192.168.0.20:6310/printers/Colour%20Inkjet'"), 0);
    run = RunWizard("--discover --json");
    ASSERT_EQ(run.status, 0) << run.err;
    const nlohmann::json repaired = nlohmann::json::parse(run.out)["repaired_queues"];
    ASSERT_EQ(repaired.size(), 1u) << run.out;
    EXPECT_EQ(repaired[0]["queue"], "Colour_Inkjet");
    EXPECT_EQ(repaired[0]["mac"], "02:4c:10:00:00:02");
    EXPECT_EQ(repaired[0]["old_device"], "ipp://192.168.0.20:6310/printers/Colour%20Inkjet");
    EXPECT_EQ(repaired[0]["new_device"], "ipp://192.168.0.21:6310/printers/Colour%20Inkjet");
}

}  // namespace
