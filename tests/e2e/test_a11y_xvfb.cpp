// The whole wizard read and driven by a screen reader's means: in the network lab with real CUPS on
// both sides, on a virtual X server, with a private D-Bus session whose accessibility bus and
// registry start on demand (at-spi2-core), and a real AT-SPI client (libatspi through python3-gi,
// tests/e2e/a11y_reader.py) that reads every page and adds a printer through AT-SPI alone.
#include <gtest/gtest.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <string>

#include "tests/e2e/desktop.h"
#include "tests/e2e/wizard_run.h"
#include "tests/labkit/box_file.h"
#include "tests/labkit/lab.h"

namespace {

using namespace lumiro::e2e;
using namespace lumiro::labkit;
using namespace std::chrono_literals;

constexpr const char* PYTHON = "/usr/bin/python3";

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

    Child reader;
    ASSERT_TRUE(reader.Start({PYTHON, std::string(LUMIRO_SOURCE_DIR) + "/tests/e2e/a11y_reader.py", "192.168.0.1", "192.168.0.20"},
                             session, dir + "/reader.txt", dir + "/reader-err.txt"));
    WizardRun wizard(desktop);
    ASSERT_TRUE(wizard.Start("", {}, {"DBUS_SESSION_BUS_ADDRESS=" + bus_address}));

    const int reader_status = reader.WaitExit(240s);
    const std::string said = ReadFile(dir + "/reader.txt") + ReadFile(dir + "/reader-err.txt");
    EXPECT_EQ(reader_status, 0) << said << "\nwizard: " << wizard.Errors() << "\npages: " << wizard.Pages();
    std::printf("%s", said.c_str());
    // The printer was really added and the test page really printed, all through AT-SPI.
    EXPECT_NE(ComputerQueues().find("ipp://192.168.0.1:631/printers/Office%20Printer"), std::string::npos);
    EXPECT_TRUE(WaitUntil(60s, [] {
        return CommandOutput(OnBoxCups("lpstat -W completed -o 2>/dev/null"))
                   .find("Office%20Printer-") != std::string::npos;
    }));
    // The quit question answered "예" through its action ends the wizard.
    EXPECT_EQ(wizard.Process().WaitExit(20s), 0) << wizard.Errors();
    bus.Terminate();
    Shell("rm -rf '" + dir + "'");
}

}  // namespace
