// The whole wizard read and driven by a screen reader's means: in the network lab with real CUPS on
// both sides, on a virtual X server, with a private D-Bus session whose accessibility bus and
// registry start on demand (at-spi2-core), and a real AT-SPI client (libatspi through python3-gi,
// tests/e2e/a11y_reader.py) that reads every page and adds a printer through AT-SPI alone, then
// reads the test page's status line as the box's queue stops, starts again and the box's CUPS ends.
#include <gtest/gtest.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <fstream>
#include <functional>
#include <map>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "tests/e2e/desktop.h"
#include "tests/e2e/wizard_run.h"
#include "tests/labkit/box_file.h"
#include "tests/labkit/lab.h"

namespace {

using namespace lumiro::e2e;
using namespace lumiro::labkit;
using namespace std::chrono_literals;

constexpr const char* PYTHON = "/usr/bin/python3";
// The reader's whole road: the added printer, then the status line through the box's troubles
// (the unreachable line alone may take CUPS a minute and more).
constexpr std::chrono::seconds READER_LIMIT{420};

// What the reader needs: the session bus, the accessibility bus launcher, libatspi for Python.
std::string MissingTools() {
    if (FindProgram("dbus-daemon").empty()) return "dbus-daemon";
    if (access("/usr/libexec/at-spi-bus-launcher", X_OK) != 0) return "at-spi-bus-launcher (at-spi2-core)";
    if (std::system((std::string(PYTHON) + " -c \"import gi; gi.require_version('Atspi', '2.0')\" 2>/dev/null").c_str()) != 0) {
        return "python3-gi with gir1.2-atspi-2.0";
    }
    if (FindProgram("xdotool").empty()) return "xdotool";
    return "";
}

TEST(A11yXvfb, AScreenReaderReadsEveryPageAndAddsAPrinterThroughAtSpiAlone) {
    LabSetup setup;
    setup.boxes = ExampleBoxes("demo.boxes");
    setup.cups = true;
    LUMIRO_LAB_BODY(setup);
    if (const std::string missing = MissingTools(); !missing.empty()) GTEST_SKIP() << "needs " << missing;
    LUMIRO_START_DESKTOP(desktop);

    char dir_template[] = "/tmp/lumiro-a11y-XXXXXX";
    const char* made = mkdtemp(dir_template);
    ASSERT_NE(made, nullptr);
    const std::string dir = made;
    const std::string bus_address = "unix:path=" + dir + "/bus";
    // A private session bus: org.a11y.Bus (the accessibility bus launcher) starts on the first
    // question, and the registry on the accessibility bus with it.
    Child bus;
    ASSERT_TRUE(bus.Start({FindProgram("dbus-daemon"), "--session", "--nofork", "--nopidfile", "--address=" + bus_address},
                          {"DISPLAY=" + desktop.Display(), "XDG_RUNTIME_DIR=" + dir}, dir + "/bus-out.txt",
                          dir + "/bus-err.txt"));
    ASSERT_TRUE(WaitUntil(10s, [&] {
        struct stat st {};
        return stat((dir + "/bus").c_str(), &st) == 0;
    }));
    const std::vector<std::string> session = {"DBUS_SESSION_BUS_ADDRESS=" + bus_address, "DISPLAY=" + desktop.Display(),
                                              "XDG_RUNTIME_DIR=" + dir, "AT_SPI_BUS_ADDRESS="};

    // What the reader asks of the box side while it follows the status line, made here.
    bool printed_on_box = false;
    const std::string labcups = NetlabPath().substr(0, NetlabPath().rfind('/')) + "/labcups";
    const std::map<std::string, std::function<bool()>> changes = {
        {"queue-stopped", [] { return Shell(OnBoxCups("cupsdisable -r 'Stopped for the test' 'Office Printer'")) == 0; }},
        {"queue-enabled", [] { return Shell(OnBoxCups("cupsenable 'Office Printer'")) == 0; }},
        {"box-cups-stopped",
         [&] {
             // The box's own record of the printed pages, while it can still be asked.
             printed_on_box = WaitUntil(30s, [] {
                 return CommandOutput(OnBoxCups("lpstat -W completed -o 2>/dev/null")).find("Office%20Printer-") !=
                        std::string::npos;
             });
             return Shell(labcups + " stop \"$LUMIRO_LAB_CUPS_BOX\"") == 0;
         }},
    };

    Child reader;
    std::vector<std::string> reader_env = session;
    reader_env.push_back("LUMIRO_A11Y_ASK_DIR=" + dir);
    ASSERT_TRUE(reader.Start({PYTHON, std::string(LUMIRO_SOURCE_DIR) + "/tests/e2e/a11y_reader.py", "192.168.0.1", "192.168.0.20"},
                             reader_env, dir + "/reader.txt", dir + "/reader-err.txt"));
    WizardRun wizard(desktop);
    ASSERT_TRUE(wizard.Start("", {}, {"DBUS_SESSION_BUS_ADDRESS=" + bus_address}));

    int reader_status = -1;
    std::set<std::string> changed;
    WaitUntil(READER_LIMIT, [&] {
        // Whole lines only: the reader may be in the middle of one.
        std::string text = ReadFile(dir + "/reader.txt");
        text.resize(text.rfind('\n') == std::string::npos ? 0 : text.rfind('\n') + 1);
        std::istringstream lines(text);
        for (std::string line; std::getline(lines, line);) {
            if (line.rfind("ASK ", 0) != 0 || !changed.insert(line.substr(4)).second) continue;
            const auto change = changes.find(line.substr(4));
            const bool ok = change != changes.end() && change->second();
            std::ofstream(dir + "/" + line.substr(4) + ".done") << (ok ? "ok\n" : "failed\n");
        }
        reader_status = reader.WaitExit(0ms);
        return reader_status != -1;
    });
    const std::string said = ReadFile(dir + "/reader.txt") + ReadFile(dir + "/reader-err.txt");
    EXPECT_EQ(reader_status, 0) << said << "\nwizard: " << wizard.Errors() << "\npages: " << wizard.Pages();
    std::printf("%s", said.c_str());
    // The printer was really added and the test page really printed, all through AT-SPI; the
    // reader asked for each of the box's troubles.
    EXPECT_NE(ComputerQueues().find("ipp://192.168.0.1:631/printers/Office%20Printer"), std::string::npos);
    EXPECT_TRUE(printed_on_box);
    EXPECT_EQ(changed, (std::set<std::string>{"queue-stopped", "queue-enabled", "box-cups-stopped"}));
    // The quit question answered "예" through its action ends the wizard.
    EXPECT_EQ(wizard.Process().WaitExit(20s), 0) << wizard.Errors();
    bus.Terminate();
    Shell("rm -rf '" + dir + "'");
}

}  // namespace
