// lumiro-wizard --discover in the network lab: the JSON document, the table, and a run without the right to capture.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <nlohmann/json.hpp>
#include <set>
#include <string>
#include <sys/wait.h>
#include <unistd.h>

#include "tests/labkit/box_file.h"
#include "tests/labkit/lab.h"

namespace {

using namespace lumiro::labkit;

// The state folder of this test program's runs: private, so that no run makes the machine's own.
std::string StateDir() { return "/tmp/lumiro-e2e-discover-state-" + std::to_string(::getpid()); }

// Runs the wizard with the arguments (optionally behind a prefix such as setpriv) and collects its
// output; its state folder is StateDir(), which the test removes.
ProgramRun RunWizard(const std::string& args, const std::string& prefix = "") {
    const ProgramRun run =
        RunCollecting(prefix + " env LUMIRO_STATE_DIR=" + StateDir() + " " + LUMIRO_WIZARD_PATH + " " + args);
    std::error_code ignored;
    if (!std::filesystem::is_symlink(StateDir(), ignored)) std::filesystem::remove_all(StateDir(), ignored);
    return run;
}

TEST(DiscoverCommandLab, JsonListsTheBoxesOfTheDemo) {
    LabSetup setup;
    setup.boxes = ExampleBoxes("demo.boxes");
    LUMIRO_LAB_BODY(setup);
    const ProgramRun run = RunWizard("--discover --json");
    ASSERT_EQ(run.status, 0) << run.err;
    const nlohmann::json doc = nlohmann::json::parse(run.out);
    ASSERT_EQ(doc["adapters"].size(), 1u);
    const nlohmann::json& pc0 = doc["adapters"][0];
    EXPECT_EQ(pc0["device"], "pc0");
    EXPECT_EQ(pc0["kind"], 6);
    EXPECT_EQ(pc0["mac"], "02:4c:00:00:00:10");
    std::set<std::string> hosts;
    for (const nlohmann::json& d : pc0["devices"]) hosts.insert(d["hostname"].get<std::string>());
    // Listed: the printer boxes (one answers twice); not: the box without a printer, the excluded
    // model, the silent box.
    EXPECT_EQ(hosts, (std::set<std::string>{"living-room", "서재-nas", "upstairs"}));
    for (const nlohmann::json& d : pc0["devices"]) {
        if (d["hostname"] != "서재-nas") continue;
        EXPECT_EQ(d["cups_port"], 6310);
        EXPECT_EQ(d["cups_product"], "Inkwell Photo 9");
        EXPECT_EQ(d["auth_mark"], 1);
        EXPECT_EQ(d["mac"], "02:4c:10:00:00:02");
    }
}

TEST(DiscoverCommandLab, TableShowsAnEmptySegmentAndExitsZero) {
    LabSetup setup;
    LUMIRO_LAB_BODY(setup);
    const ProgramRun run = RunWizard("--discover");
    EXPECT_EQ(run.status, 0) << run.err;
    EXPECT_EQ(run.out, "Adapter pc0 (Ethernet, 02:4c:00:00:00:10): 0 devices\n");
}

TEST(DiscoverCommandLab, WithoutTheRightToCaptureItSaysWhatIsMissing) {
    LabSetup setup;
    setup.boxes = BoxFileText({PrinterBox(1)});
    LUMIRO_LAB_BODY(setup);
    const ProgramRun run = RunWizard("--discover", "setpriv --reuid=65534 --regid=65534 --clear-groups");
    EXPECT_EQ(run.status, 1);
    EXPECT_NE(run.err.find("root or the CAP_NET_RAW capability"), std::string::npos) << run.err;
    EXPECT_TRUE(run.out.empty());
    EXPECT_EQ(CountLogLines(ThisLab().log, "recv"), 0);
}

// Run as a person, the program holds no right: a copy of it whose capture helper alone has
// cap_net_raw searches as root does, and without the helper's capability it says what is missing.
TEST(DiscoverCommandLab, AsAPersonTheCapabilityOnTheCaptureHelperAloneIsEnough) {
    LabSetup setup;
    setup.boxes = BoxFileText({PrinterBox(1)});
    LUMIRO_LAB_BODY(setup);
    const std::string dir = "/tmp/lumiro-helper-copy-" + std::to_string(::getpid());
    const std::string built = LUMIRO_WIZARD_PATH;
    const std::string helper = built.substr(0, built.rfind('/') + 1) + "lumiro-capture";
    ASSERT_EQ(Shell("rm -rf " + dir + " && mkdir -m 755 " + dir + " && cp " + built + " " + helper + " " + dir +
                    "/ && mkdir " + dir + "/state && chown 65534:65534 " + dir + "/state"),
              0);
    const bool capable = Shell("setcap cap_net_raw=ep " + dir + "/lumiro-capture") == 0;
    const std::string as_person = "LUMIRO_STATE_DIR=" + dir + "/state setpriv --reuid=65534 --regid=65534 --clear-groups " +
                                  dir + "/lumiro-wizard --discover";
    const ProgramRun searched = capable ? RunCollecting(as_person) : ProgramRun{};
    const std::string program_caps = CommandOutput("getcap " + dir + "/lumiro-wizard");
    Shell("setcap -r " + dir + "/lumiro-capture");
    const ProgramRun refused = RunCollecting(as_person);
    Shell("rm -rf " + dir);
    if (!capable) GTEST_SKIP() << "this file system holds no file capabilities";

    EXPECT_EQ(searched.status, 0) << searched.err;
    EXPECT_NE(searched.out.find("box-1"), std::string::npos) << searched.out;
    EXPECT_EQ(program_caps, "");
    EXPECT_EQ(refused.status, 1);
    EXPECT_NE(refused.err.find("CAP_NET_RAW capability on the capture helper"), std::string::npos) << refused.err;
    EXPECT_EQ(CountLogLines(ThisLab().log, "recv search"), 1);
}

// A state folder that is a link to another folder: the search is refused before anything is sent,
// the message names the folder and why, and nothing is written where the link points.
TEST(DiscoverCommandLab, AStateFolderThatIsALinkIsRefusedBeforeTheSearch) {
    LabSetup setup;
    setup.boxes = BoxFileText({PrinterBox(1)});
    LUMIRO_LAB_BODY(setup);
    const std::string target = StateDir() + "-target";
    std::filesystem::create_directories(target);
    std::filesystem::create_directory_symlink(target, StateDir());
    const ProgramRun run = RunWizard("--discover --json");
    const bool target_empty = std::filesystem::is_empty(target);
    std::filesystem::remove(StateDir());
    std::filesystem::remove_all(target);

    EXPECT_EQ(run.status, 1) << run.out;
    EXPECT_NE(run.err.find("'" + StateDir() + "' is a symbolic link"), std::string::npos) << run.err;
    EXPECT_TRUE(run.out.empty()) << run.out;
    EXPECT_TRUE(target_empty) << "the refused search wrote into the link's target";
    EXPECT_EQ(CountLogLines(ThisLab().log, "recv"), 0) << "the refused search sent frames";
}

// The second adapter disappears while the first one is searched: the engine cannot open it and
// closes the main window, and the command ends at once with a message.
TEST(DiscoverCommandLab, AdapterThatCannotBeOpenedEndsTheCommand) {
    LabSetup setup;
    setup.boxes = BoxFileText({[] {
        BoxSpec box = PrinterBox(1);
        box.behaviour = "silent";  // keeps the first adapter's search going for its whole 9 s
        return box;
    }()});
    setup.boxes2 = BoxFileText({PrinterBox(2)});
    LUMIRO_LAB_BODY(setup);
    const ProgramRun run = RunWizard("--discover", "(sleep 1; ip link del pc1) & ");
    EXPECT_EQ(run.status, 1);
    EXPECT_NE(run.err.find("could not be opened for capture"), std::string::npos) << run.err;
    EXPECT_TRUE(run.out.empty()) << run.out;
}

}  // namespace

namespace {

// The command line outside the lab: these arguments answer without searching or opening a window.
TEST(CommandLine, HelpVersionAndUnknownArguments) {
    struct Case {
        const char* args;
        int status;
        const char* out_has;  // "" when standard output must stay empty
        const char* err_has;  // "" when standard error must stay empty
    };
    const Case cases[] = {
        {"--help", 0, "usage: lumiro-wizard", ""},
        {"-h", 0, "--version", ""},
        {"--version", 0, "lumiro-wizard 1.04\n", ""},
        {"--version", 0, "\nupdate key: the repository's TEST key (not fit to ship)", ""},
        {"--bogus", 2, "", "usage: lumiro-wizard"},
        {"--discover --frobnicate", 2, "", "unknown argument '--frobnicate'"},
        {"--help", 0, "--test-page QUEUE", ""},
        // --add and --test-page: an argument that names nothing, or two commands, ends before any search.
        {"--add", 2, "", "unknown argument '--add'"},
        {"--add box-1", 2, "", "MAC address (aa:bb:cc:dd:ee:ff) or IPv4 address"},
        {"--discover --add 02:4c:10:00:00:01", 2, "", "give one of --discover, --add and --test-page"},
        {"--json --test-page Office_Printer", 2, "", "give one of"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.args);
        const ProgramRun run = RunWizard(c.args);
        EXPECT_EQ(run.status, c.status) << run.err;
        if (*c.out_has == '\0') EXPECT_EQ(run.out, "");
        else EXPECT_NE(run.out.find(c.out_has), std::string::npos) << run.out;
        if (*c.err_has == '\0') EXPECT_EQ(run.err, "");
        else EXPECT_NE(run.err.find(c.err_has), std::string::npos) << run.err;
    }
}

// --version says whether the key beside the program is the repository's test key: the same program
// beside another key (a hard link in a folder of its own, so that its folder is that one) prints its
// version alone.
TEST(CommandLine, VersionSaysSoOnlyWhenTheKeyBesideTheProgramIsTheTestKey) {
    const ProgramRun test_key = RunWizard("--version");
    EXPECT_EQ(test_key.out,
              "lumiro-wizard 1.04\nupdate key: the repository's TEST key (not fit to ship): online updates run only "
              "inside the test lab\n");

    namespace fs = std::filesystem;
    const fs::path folder = fs::path(LUMIRO_WIZARD_PATH).parent_path() / ("release-key-" + std::to_string(::getpid()));
    fs::create_directories(folder);
    std::error_code ec;
    fs::create_hard_link(LUMIRO_WIZARD_PATH, folder / "lumiro-wizard", ec);
    ASSERT_FALSE(ec) << ec.message();
    std::ofstream(folder / "update-signing.pub") << "AAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAA=\n";
    const ProgramRun release_key = RunCollecting((folder / "lumiro-wizard").string() + " --version");
    fs::remove_all(folder);
    EXPECT_EQ(release_key.status, 0) << release_key.err;
    EXPECT_EQ(release_key.out, "lumiro-wizard 1.04\n");
}

}  // namespace
