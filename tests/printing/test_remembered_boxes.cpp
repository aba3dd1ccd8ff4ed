// The remembered boxes file: damaged lines dropped, never trusted in part; written whole and read back.
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>

#include "printing/remembered_boxes.h"

namespace {

// A valid old-form line: MAC, queue and device URI separated by tabs. Later tests expect it to
// survive among damaged lines.
const std::string GOOD = "02:4c:10:00:00:02\tColour_Inkjet\tipp://192.168.0.20:6310/printers/Colour%20Inkjet";

TEST(RememberedBoxesTest, DamagedEntriesAreDroppedWholeAndGoodOnesKept) {
    const std::string lines[] = {
        "# a comment",
        GOOD,
        "02:4c:10:00:00:0\tShort_Mac\tipp://1.2.3.4:631/printers/x",           // MAC one digit short
        "02:4c:10:00:00:0g\tBad_Hex\tipp://1.2.3.4:631/printers/x",
        "02:4c:10:00:00:03\tTwo Words\tipp://1.2.3.4:631/printers/x",           // blank in the queue name
        "02:4c:10:00:00:03\tSlash/Name\tipp://1.2.3.4:631/printers/x",
        "02:4c:10:00:00:03\t\tipp://1.2.3.4:631/printers/x",                    // no queue
        "02:4c:10:00:00:03\tNo_Device\t",
        "02:4c:10:00:00:03\tFile_Device\tfile:///etc/shadow",                   // not a printer we set
        "02:4c:10:00:00:03\tCtl_Device\tipp://1.2.3.4:631/printers/\x1b[2J",
        "02:4c:10:00:00:03\tExtra\tipp://1.2.3.4:631/printers/x\tmore",           // a fourth field
        "02:4c:10:00:00:03\t" + std::string(128, 'q') + "\tipp://1.2.3.4:631/printers/x",  // queue too long
        "02:4c:10:00:00:04\tcolour_inkjet\tipp://1.2.3.4:631/printers/x",       // the same queue again
        "02-4C-10-00-00-05\tLabel_Writer\tipp://192.168.0.30:631/printers/Label%20Writer",
        "02:4c:10:00:00:06\tCut_Off\tipp://192.168.0.4",                          // last line, no line end
    };
    std::string text;
    for (const std::string& l : lines) text += l + "\n";
    // Drops the final newline so that the last line has no line end, as the Cut_Off case needs.
    text.pop_back();
    const std::vector<RememberedBox> boxes = ParseRememberedBoxes(text);
    ASSERT_EQ(boxes.size(), 3u);
    EXPECT_EQ(boxes[0].queue, "Colour_Inkjet");
    EXPECT_EQ(boxes[0].device_uri, "ipp://192.168.0.20:6310/printers/Colour%20Inkjet");
    EXPECT_EQ(MacText(boxes[0].mac), "02:4c:10:00:00:02");
    EXPECT_EQ(boxes[1].queue, "Label_Writer");
    // The dash-separated upper-case MAC was read as the same address; MacText prints it lower case
    // with colons.
    EXPECT_EQ(MacText(boxes[1].mac), "02:4c:10:00:00:05");
    EXPECT_EQ(boxes[2].queue, "Cut_Off");
}

TEST(RememberedBoxesTest, ThePrintersIdentityIsReadFromNewLinesAndMissingFromOldOnes) {
    // The device field shared by every case, with its leading tab.
    const std::string device = "\tipp://1.2.3.4:631/printers/x";
    const struct {
        std::string line;
        bool kept;
        const char* uuid;
        const char* model;
    } cases[] = {
        {"02:4c:10:00:00:01\tOld" + device, true, "", ""},
        {"02:4c:10:00:00:01\tNew" + device + "\turn:uuid:5ee2b0a8-7c4e-3d0e-6b1f-4a2c9d1e0f11\tInkwell Photo 9", true,
         "urn:uuid:5ee2b0a8-7c4e-3d0e-6b1f-4a2c9d1e0f11", "Inkwell Photo 9"},
        {"02:4c:10:00:00:01\tNone_Given" + device + "\t\t", true, "", ""},
        {"02:4c:10:00:00:01\tHangul" + device + "\tu\t사무실 프린터", true, "u", "사무실 프린터"},
        {"02:4c:10:00:00:01\tFour" + device + "\turn:uuid:1", false, "", ""},
        {"02:4c:10:00:00:01\tSix" + device + "\tu\tm\tmore", false, "", ""},
        {"02:4c:10:00:00:01\tBlank_Uuid" + device + "\turn uuid\tm", false, "", ""},
        {"02:4c:10:00:00:01\tLong_Uuid" + device + "\t" + std::string(128, 'u') + "\tm", false, "", ""},
        {"02:4c:10:00:00:01\tCtl_Model" + device + "\tu\tM\x1b[2J", false, "", ""},
        {"02:4c:10:00:00:01\tBad_Utf8" + device + "\tu\tM\xff", false, "", ""},
        {"02:4c:10:00:00:01\tLong_Model" + device + "\tu\t" + std::string(128, 'm'), false, "", ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.line);
        const std::vector<RememberedBox> boxes = ParseRememberedBoxes(c.line + "\n");
        ASSERT_EQ(boxes.size(), c.kept ? 1u : 0u);
        if (!c.kept) continue;
        EXPECT_EQ(boxes[0].printer_uuid, c.uuid);
        EXPECT_EQ(boxes[0].make_and_model, c.model);
        // Written in today's form, an entry reads back the same.
        EXPECT_EQ(ParseRememberedBoxes(FormatRememberedBoxes(boxes)), boxes);
    }
}

TEST(RememberedBoxesTest, BinaryGarbageAndHugeFilesGiveNothingOrTheLimit) {
    std::string garbage;
    // Because the multiplier is odd, every 256 steps cover every byte value, including tabs,
    // newlines and bytes that are not UTF-8.
    for (int i = 0; i < 5000; ++i) garbage += static_cast<char>((i * 7919) & 0xFF);
    EXPECT_TRUE(ParseRememberedBoxes(garbage).empty());
    std::string many;
    // Each queue name is distinct, so no entry replaces another. Ten past the cap, exactly
    // REMEMBERED_BOXES_MAX are kept.
    for (std::size_t i = 0; i < REMEMBERED_BOXES_MAX + 10; ++i)
        many += "02:4c:10:00:00:01\tQ" + std::to_string(i) + "\tipp://10.0.0.1:631/printers/p\n";
    EXPECT_EQ(ParseRememberedBoxes(many).size(), REMEMBERED_BOXES_MAX);
}

class StateFolder : public ::testing::Test {
protected:
    void SetUp() override {
        // Reads and writes go to a per-process folder named by LUMIRO_STATE_DIR. It is removed
        // before each test so that leftovers from an earlier run cannot be read.
        m_dir = std::filesystem::temp_directory_path() / ("lumiro-remembered-" + std::to_string(::getpid()));
        std::filesystem::remove_all(m_dir);
        ::setenv("LUMIRO_STATE_DIR", m_dir.c_str(), 1);
    }
    void TearDown() override {
        ::unsetenv("LUMIRO_STATE_DIR");
        std::filesystem::remove_all(m_dir);
    }
    std::filesystem::path m_dir;
};

TEST_F(StateFolder, RememberingReplacesTheQueuesEntryAndTheFileIsOwnerOnly) {
    EXPECT_TRUE(ReadRememberedBoxes().empty());  // no file yet
    MacAddress a{}, b{};
    ASSERT_TRUE(ParseMacText("02:4c:10:00:00:01", &a));
    ASSERT_TRUE(ParseMacText("02:4c:10:00:00:02", &b));
    // A temporary file that a writer which crashed mid-write left behind.
    std::filesystem::create_directories(m_dir);
    std::filesystem::permissions(m_dir, std::filesystem::perms::owner_all);
    // The check at the end of this test expects this file to be gone once RememberBox has written.
    std::ofstream(m_dir / (std::string(REMEMBERED_BOXES_FILE) + ".aB3xY9")) << "half a file";
    ASSERT_TRUE(RememberBox({a, "Office_Printer", "ipp://192.168.0.1:631/printers/Office%20Printer", "urn:uuid:1", "M 1"}));
    ASSERT_TRUE(RememberBox({b, "Colour_Inkjet", "ipp://192.168.0.20:6310/printers/Colour%20Inkjet", "", ""}));
    // The same queue again replaces a's entry instead of adding one. The replacement comes after
    // Colour_Inkjet in the file, as boxes[0] and boxes[1] show.
    ASSERT_TRUE(RememberBox({a, "Office_Printer", "ipp://192.168.0.9:631/printers/Office%20Printer", "urn:uuid:2", "M 2"}));
    const std::vector<RememberedBox> boxes = ReadRememberedBoxes();
    ASSERT_EQ(boxes.size(), 2u);
    EXPECT_EQ(boxes[0].queue, "Colour_Inkjet");
    EXPECT_EQ(boxes[1].device_uri, "ipp://192.168.0.9:631/printers/Office%20Printer");
    EXPECT_EQ(boxes[1].printer_uuid, "urn:uuid:2");
    EXPECT_EQ(boxes[1].make_and_model, "M 2");
    struct stat st {};
    ASSERT_EQ(::stat((m_dir / REMEMBERED_BOXES_FILE).c_str(), &st), 0);
    // Only the owner may read or write the file: mode bits exactly 0600.
    EXPECT_EQ(st.st_mode & 0777, 0600u);
    // No temporary file is left behind, the crashed writer's neither: the folder holds the file and its lock.
    std::vector<std::string> names;
    for (const auto& entry : std::filesystem::directory_iterator(m_dir)) names.push_back(entry.path().filename());
    std::sort(names.begin(), names.end());
    // The .lock file stays after writing, while no temporary name remains.
    EXPECT_EQ(names, (std::vector<std::string>{REMEMBERED_BOXES_FILE, std::string(REMEMBERED_BOXES_FILE) + ".lock"}));
}

// The wizard, --add and --discover may each remember a box at the same moment: processes that all
// remember at once lose none of each other's entries.
TEST_F(StateFolder, WritersAtOnceLoseNothing) {
    // Four writers times 25 gives 100 entries, each with its own MAC and queue, so that none
    // replaces another.
    constexpr int WRITERS = 4;
    constexpr int EACH = 25;
    std::vector<pid_t> children;
    for (int w = 0; w < WRITERS; ++w) {
        // Each child writes and then leaves through _exit, which skips atexit handlers and the
        // test framework's reporting inside the child.
        const pid_t child = ::fork();
        ASSERT_GE(child, 0);
        if (child == 0) {
            bool ok = true;
            for (int i = 0; i < EACH; ++i) {
                MacAddress mac{0x02, 0x4c, 0x10, 0x00, static_cast<BYTE>(w), static_cast<BYTE>(i)};
                const std::string queue = "Q" + std::to_string(w) + "_" + std::to_string(i);
                // RememberBox is called before && so that every write is tried even after one
                // fails.
                ok = RememberBox({mac, queue, "ipp://10.0.0.1:631/printers/" + queue, "urn:uuid:" + queue, "Model " + queue}) && ok;
            }
            ::_exit(ok ? 0 : 1);
        }
        children.push_back(child);
    }
    for (pid_t child : children) {
        int status = 0;
        // Every child is waited for before reading, so all writes have finished.
        ASSERT_EQ(::waitpid(child, &status, 0), child);
        EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << "a writer failed";
    }
    const std::vector<RememberedBox> boxes = ReadRememberedBoxes();
    EXPECT_EQ(boxes.size(), static_cast<std::size_t>(WRITERS * EACH));
    for (int w = 0; w < WRITERS; ++w) {
        for (int i = 0; i < EACH; ++i) {
            const std::string queue = "Q" + std::to_string(w) + "_" + std::to_string(i);
            EXPECT_TRUE(std::any_of(boxes.begin(), boxes.end(), [&](const RememberedBox& b) {
                return b.queue == queue && b.printer_uuid == "urn:uuid:" + queue;
            })) << queue << " was lost";
        }
    }
}

TEST_F(StateFolder, AFileDamagedOnDiskLosesOnlyItsBadLines) {
    std::filesystem::create_directories(m_dir);
    std::filesystem::permissions(m_dir, std::filesystem::perms::owner_all);
    // A good line, a line of control bytes and a 5000-character line; only the good line is
    // expected back.
    std::ofstream(m_dir / REMEMBERED_BOXES_FILE) << GOOD << "\n\x01\x02garbage\n" << std::string(5000, 'z') << "\n";
    const std::vector<RememberedBox> boxes = ReadRememberedBoxes();
    ASSERT_EQ(boxes.size(), 1u);
    EXPECT_EQ(boxes[0].queue, "Colour_Inkjet");
}

TEST_F(StateFolder, ALinkPlantedInPlaceOfTheFileIsNotFollowed) {
    std::filesystem::create_directories(m_dir);
    std::filesystem::permissions(m_dir, std::filesystem::perms::owner_all);
    const std::filesystem::path elsewhere = m_dir.string() + "-elsewhere";
    std::ofstream(elsewhere) << GOOD << "\n";
    // The link's target holds a valid line, yet reading gives nothing, so the link is not
    // followed.
    std::filesystem::create_symlink(elsewhere, m_dir / REMEMBERED_BOXES_FILE);
    EXPECT_TRUE(ReadRememberedBoxes().empty());
    std::filesystem::remove(elsewhere);
}

}  // namespace
