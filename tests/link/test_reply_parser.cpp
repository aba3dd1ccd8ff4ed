// The reply parser: discovery answers into records, configuration answers, list files, the auth pause.
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <memory>

#include "link/link_context.h"
#include "link/reply_parser.h"
#include "link/request_composer.h"
#include "link/text_field.h"
#include "link_test_support.h"
#include "platform/core/message_queue.h"
#include "platform/core/window.h"
#include "platform/os/paths.h"
#include "tests/testkit/probe_window.h"
#include "tests/testkit/state_folder.h"

namespace {

using namespace linktest;

// This answer passes every listing rule: a nonzero port, a name and a product. It also carries a
// manufacturer, which is joined to the product.
constexpr char FULL_ANSWER[] =
    "cups_port=631&cups_name=Office+Printer&cups_manufacturer=Acme&cups_product=Laser&ip_addr=192.168.0.1";

// This gives a distinct MAC for each n, with n in the last two bytes. mac[5] therefore holds the
// low byte of n, which the capacity test reads back.
Mac MacNumber(int n) { return {0x02, 0x10, 0x00, 0x00, static_cast<BYTE>(n >> 8), static_cast<BYTE>(n)}; }

class ReplyParserTest : public testing::Test {
protected:
    // Also run again by table tests between their cases: an empty table, no answer taken yet.
    void SetUp() override {
        // The table is emptied and the answer-seen flag cleared, so the first-answer rule applies
        // again. The adapter's MAC becomes the context's source, and the parser checks answer
        // destinations against it.
        m_table.Clear();
        m_link.m_bAnswerSeen = false;
        std::memcpy(m_link.Context().source_mac, ADAPTER_MAC.data(), 6);
    }

    // The answer is serialised and accepted as a frame with its own sequence number. It then goes
    // to the handler for its message type; any other type reaches neither handler.
    void Handle(const Answer& answer) {
        const std::vector<BYTE> bytes = Bytes(answer);
        const AnswerFrame frame = Accept(bytes, answer.sequence);
        if (answer.msg_type == MSG_DISCOVERY) m_parser.HandleDiscoveryAnswer(frame);
        if (answer.msg_type == MSG_CONFIG) m_parser.HandleConfigAnswer(frame);
    }
    void Discover(std::string_view text, Mac src = DEVICE_MAC) { Handle(DiscoveryAnswer(text, src)); }

    // m_parser keeps m_link and m_table and is declared after both, so they are built before it.
    CWpcap m_link;
    DeviceTable m_table{};
    ReplyParser m_parser{m_link, m_table};
};

// The manufacturer and product are joined with a space, and that combined text is stored in both
// cups_product and cups_manufacturer. When their keys are absent, lanwan_samenetwork defaults to
// -1 and apcp_version to "1.0".
TEST_F(ReplyParserTest, AnswerBecomesARecordWithDefaults) {
    Discover(FULL_ANSWER);
    ASSERT_EQ(m_table.count, 1);
    const DeviceRecord& r = m_table.devices[0];
    EXPECT_EQ(r.cups_port, 631);
    EXPECT_STREQ(r.cups_name, "Office Printer");
    EXPECT_STREQ(r.cups_product, "Acme Laser");
    EXPECT_STREQ(r.cups_manufacturer, "Acme Laser");
    EXPECT_STREQ(r.ip_addr, "192.168.0.1");
    EXPECT_EQ(r.lanwan_samenetwork, -1);
    EXPECT_STREQ(r.apcp_version, "1.0");
    EXPECT_EQ(r.wireless_mode, 0);
    EXPECT_EQ(r.auth_mark, 0);
    EXPECT_EQ(std::memcmp(r.mac, DEVICE_MAC.data(), 6), 0);
    EXPECT_TRUE(m_link.m_bAnswerSeen);
}

// auth_mark becomes 1 because of the FLAG_AUTH header flag, not because of the auth_flag pair,
// whose value 2 lands in its own field.
TEST_F(ReplyParserTest, EveryKeyLandsInItsField) {
    Handle(DiscoveryAnswer(std::string(FULL_ANSWER) +
                               "&product=NAS+200&ifindex=3&occupied_hw=usb1&name=Box&hostname=office-nas"
                               "&wireless_mode=1&channel=11&auth_flag=2&hw_addr=aa:bb&version=2.1.0"
                               "&subnet=255.255.255.0&dhcp=on&dhcp_auto_detect=1&lanwan_samenetwork=0"
                               "&apcp_version=2.0",
                           DEVICE_MAC, FLAG_REPLY | FLAG_AUTH));
    ASSERT_EQ(m_table.count, 1);
    const DeviceRecord& r = m_table.devices[0];
    EXPECT_STREQ(r.product, "NAS 200");
    EXPECT_EQ(r.ifindex, 3);
    EXPECT_STREQ(r.occupied_hw, "usb1");
    EXPECT_EQ(r.auth_mark, 1);
    EXPECT_STREQ(r.name, "Box");
    EXPECT_STREQ(r.hostname, "office-nas");
    EXPECT_EQ(r.wireless_mode, 1);
    EXPECT_EQ(r.channel, 11);
    EXPECT_EQ(r.auth_flag, 2);
    EXPECT_STREQ(r.hw_addr, "aa:bb");
    EXPECT_STREQ(r.version, "2.1.0");
    EXPECT_STREQ(r.subnet, "255.255.255.0");
    EXPECT_STREQ(r.dhcp, "on");
    EXPECT_EQ(r.dhcp_auto_detect, 1);
    EXPECT_EQ(r.lanwan_samenetwork, 0);
    EXPECT_STREQ(r.apcp_version, "2.0");
}

// SetUp runs before each case, so every answer meets an empty table. A zero or non-numeric port,
// or a missing name or product, drops the device. The empty first cups_name hides the later one,
// because lookups take the first match. The product values "z908" and "Lumiro Z908" drop the
// device only when spelled exactly that way, case and all.
TEST_F(ReplyParserTest, WhichDevicesAreListed) {
    const std::string base = "cups_port=631&cups_name=P&cups_manufacturer=Acme&cups_product=Laser";
    struct Case {
        std::string text;
        bool listed;
    } const cases[] = {
        {base, true},
        {"cups_port=0&cups_name=P&cups_product=Laser", false},
        {"cups_port=abc&cups_name=P&cups_product=Laser", false},
        {"cups_port=631&cups_product=Laser", false},
        {"cups_port=631&cups_name=&cups_product=Laser&cups_name=P", false},  // empty counts as absent
        {"cups_port=631&cups_name=P", false},
        {"cups_port=631&cups_name=P&cups_product=Laser", true},  // no manufacturer: leading space
        {base + "&product=z908", false},
        {base + "&product=Lumiro+Z908", false},
        {base + "&product=Z908", true},
        {base + "&product=lumiro+z908", true},
        {"no pairs at all", false},
    };
    for (const Case& c : cases) {
        SetUp();
        Discover(c.text);
        EXPECT_EQ(m_table.count, c.listed ? 1 : 0) << c.text;
    }
    // Without a manufacturer, the join still puts in its separating space before the product.
    SetUp();
    Discover("cups_port=631&cups_name=P&cups_product=Laser");
    EXPECT_STREQ(m_table.devices[0].cups_product, " Laser");
}

// A mode of 0 or 1 is kept and any other number becomes -1. An absent or non-numeric value reads
// as 0 and stays 0.
TEST_F(ReplyParserTest, WirelessModeValues) {
    const struct {
        const char* pair;
        std::int32_t mode;
    } cases[] = {{"", 0}, {"&wireless_mode=0", 0}, {"&wireless_mode=1", 1}, {"&wireless_mode=2", -1},
                 {"&wireless_mode=-1", -1}, {"&wireless_mode=x", 0}};
    for (const auto& c : cases) {
        SetUp();
        Discover(std::string(FULL_ANSWER) + c.pair);
        ASSERT_EQ(m_table.count, 1);
        EXPECT_EQ(m_table.devices[0].wireless_mode, c.mode) << c.pair;
    }
}

// The steps run in order. The first answer is taken even though it went to broadcast, because no
// answer had been seen yet. The same MAC again is not added twice. After that, answers not
// addressed to the adapter are dropped, and so are search-subtype answers. A new device addressed
// properly adds the second record.
TEST_F(ReplyParserTest, DuplicatesOtherSubtypesAndForeignDestinations) {
    Answer foreign = DiscoveryAnswer(FULL_ANSWER, MacNumber(1));
    foreign.dst = BROADCAST;
    Handle(foreign);  // the first answer of the process is taken whatever its destination
    EXPECT_EQ(m_table.count, 1);

    Discover(FULL_ANSWER, MacNumber(1));  // same device again
    EXPECT_EQ(m_table.count, 1);

    foreign.src = MacNumber(2);
    Handle(foreign);  // now an answer meant for another adapter is dropped
    EXPECT_EQ(m_table.count, 1);

    Answer other_subtype = DiscoveryAnswer(FULL_ANSWER, MacNumber(3));
    other_subtype.msg_subtype = SUB_SEARCH;
    Handle(other_subtype);
    EXPECT_EQ(m_table.count, 1);

    Discover(FULL_ANSWER, MacNumber(2));
    EXPECT_EQ(m_table.count, 2);
}

// A search-subtype answer does not set the seen flag, so the first-answer exemption stays open for
// a later proper answer.
TEST_F(ReplyParserTest, AnswerOfAnotherSubtypeDoesNotCountAsSeen) {
    Answer search = DiscoveryAnswer(FULL_ANSWER);
    search.msg_subtype = SUB_SEARCH;
    Handle(search);
    EXPECT_FALSE(m_link.m_bAnswerSeen);
}

// This sends 101 devices, i from 0 to 100. The last slot holds i = 99, so the answer from i = 100
// found the table full and was not added.
TEST_F(ReplyParserTest, A101stDeviceIsIgnored) {
    for (int i = 0; i < 101; ++i) Discover(FULL_ANSWER, MacNumber(i));
    EXPECT_EQ(m_table.count, DEVICE_TABLE_CAPACITY);
    EXPECT_EQ(m_table.devices[99].mac[5], 99);
}

// The first answer is parsed into a slot and then rejected for its product. The second record,
// placed in that same slot, must not inherit its name or IP address.
TEST_F(ReplyParserTest, ADroppedDeviceLeavesNothingInTheSlot) {
    Discover("cups_port=9100&cups_name=Old&cups_product=Gone&name=Leftover&ip_addr=10.0.0.9&product=z908",
             MacNumber(1));
    ASSERT_EQ(m_table.count, 0);
    Discover("cups_port=631&cups_name=New&cups_product=Laser", MacNumber(2));
    ASSERT_EQ(m_table.count, 1);
    const DeviceRecord& r = m_table.devices[0];
    EXPECT_STREQ(r.name, "");
    EXPECT_STREQ(r.ip_addr, "");
    EXPECT_STREQ(r.cups_name, "New");
    EXPECT_EQ(r.cups_port, 631);
}

// Fields that are too long keep a prefix: 255 bytes for both names, 19 for the IP, 31 for the
// product and 63 for the hostname.
TEST_F(ReplyParserTest, LongValuesAreCutToTheirFields) {
    // Two answers, as one payload holds at most 1024 bytes.
    const std::string name(300, 'n');
    const std::string ip(50, '1');
    const std::string product(40, 'p');
    Discover("cups_port=631&cups_name=" + name + "&cups_product=L&name=" + name + "&ip_addr=" + ip +
                 "&product=" + product + "&hostname=" + std::string(70, 'h'),
             MacNumber(1));
    ASSERT_EQ(m_table.count, 1);
    const DeviceRecord& r = m_table.devices[0];
    EXPECT_EQ(std::string(r.name), name.substr(0, 255));
    EXPECT_EQ(std::string(r.cups_name), name.substr(0, 255));
    EXPECT_EQ(std::string(r.ip_addr), ip.substr(0, 19));
    EXPECT_EQ(std::string(r.product), product.substr(0, 31));
    EXPECT_EQ(std::string(r.hostname), std::string(63, 'h'));

    const std::string maker(200, 'm');
    const std::string model(200, 'q');
    Discover("cups_port=631&cups_name=P&cups_manufacturer=" + maker + "&cups_product=" + model, MacNumber(2));
    ASSERT_EQ(m_table.count, 2);
    // Manufacturer whole, then space, then as much of the product as fits in 255 bytes.
    const std::string combined = (maker + " " + model).substr(0, 255);
    EXPECT_EQ(std::string(m_table.devices[1].cups_manufacturer), combined);
    EXPECT_EQ(std::string(m_table.devices[1].cups_product), combined);

    // A cut never leaves half a character behind (the tests' ANSI code page is UTF-8).
    const std::string korean_name = std::string(253, 'n') + "\xED\x95\x9C";  // 256 bytes
    Discover("cups_port=631&cups_name=" + korean_name + "&cups_product=L&product=" + std::string(30, 'p') + "\xC3\xA9",
             MacNumber(3));
    ASSERT_EQ(m_table.count, 3);
    EXPECT_EQ(std::string(m_table.devices[2].cups_name), std::string(253, 'n'));
    EXPECT_EQ(std::string(m_table.devices[2].product), std::string(30, 'p'));
}

TEST_F(ReplyParserTest, HostnameIsCutBetweenCharacters) {
    // The tests run in the C locale, whose ANSI code page is taken as UTF-8.
    std::string accented;
    for (int i = 0; i < 40; ++i) accented += "\xC3\xA9";  // 40 x e-acute, 2 bytes each
    std::string korean;
    for (int i = 0; i < 30; ++i) korean += "\xED\x95\x9C";  // 30 x a Hangul syllable, 3 bytes each
    // In the third case, "a" plus 20 three-byte characters makes 61 bytes. A 21st character would
    // need 64, so the hostname stops at 61.
    const struct {
        std::string hostname;
        std::string stored;
    } cases[] = {
        {accented, accented.substr(0, 62)},  // 63 would split the 32nd character
        {korean, korean.substr(0, 63)},      // exactly 21 characters
        {"a" + korean, "a" + korean.substr(0, 60)},
        {"bad\xFF", "bad\xEF\xBF\xBD"},     // invalid UTF-8 becomes U+FFFD, not a stray byte
    };
    // SetUp per case gives each hostname a fresh, empty table. The invalid byte is replaced by the
    // 3-byte encoding of U+FFFD, which still fits in 63 bytes.
    for (const auto& c : cases) {
        SetUp();
        Discover(std::string(FULL_ANSWER) + "&hostname=" + c.hostname);
        ASSERT_EQ(m_table.count, 1);
        EXPECT_EQ(std::string(m_table.devices[0].hostname), c.stored);
    }
}

// ---- Configuration answers and list files ----

RequestEntry Request(BYTE msg_type, BYTE msg_subtype, BYTE command = 0) {
    // The entry is value-initialised, so every field the caller does not set stays zero.
    RequestEntry entry{};
    entry.msg_type = msg_type;
    entry.msg_subtype = msg_subtype;
    entry.command = command;
    return entry;
}

// A configuration request of ours to DEVICE_MAC is outstanding unless a test says otherwise.
class ConfigAnswerTest : public ReplyParserTest {
protected:
    // The base SetUp runs first. Then comes a fresh state folder for list files, cleared pending
    // marks, and an open configuration request to DEVICE_MAC that answers are matched against.
    void SetUp() override {
        ReplyParserTest::SetUp();
        m_folder = std::make_unique<testkit::StateFolder>("link-state");
        m_state = m_folder->State();
        ClearPendingRegister();
        Ask(Request(MSG_CONFIG, 1));
    }
    // Any request still open is ended before the state folder is removed.
    void TearDown() override {
        m_parser.EndRequest();
        m_folder.reset();
    }

    // The previous request is ended first, so at most one request is outstanding. BeginRequest
    // records the entry and the device MAC that answers must come from.
    void Ask(const RequestEntry& entry, Mac device = DEVICE_MAC) {
        m_parser.EndRequest();
        m_parser.BeginRequest(entry, device.data());
    }
    // The list code rides in the command byte, which list answers must match.
    void AskForList(BYTE code) { Ask(Request(MSG_CONFIG, 1, code)); }

    // Configuration answers carry enciphered text in subtype 1, and the rest of the header uses
    // Answer's defaults.
    void Config(std::string_view text, Mac src = DEVICE_MAC) {
        Answer a;
        a.src = src;
        a.msg_type = MSG_CONFIG;
        a.msg_subtype = 1;
        a.payload = EncipherText(text);
        Handle(a);
    }
    // Raw frames carry their bytes unenciphered, with FLAG_RAW set and the list code in the
    // command byte. They are accepted without a test-chosen sequence and routed to the
    // configuration or list handler by type.
    void Raw(BYTE msg_type, BYTE command, std::string_view data, Mac src = DEVICE_MAC) {
        Answer a;
        a.src = src;
        a.msg_type = msg_type;
        a.msg_subtype = 1;
        a.flags = FLAG_REPLY | FLAG_RAW;
        a.command = command;
        a.payload.assign(data.begin(), data.end());
        const std::vector<BYTE> bytes = Bytes(a);
        const AnswerFrame frame = Accept(bytes);
        if (msg_type == MSG_CONFIG) m_parser.HandleConfigAnswer(frame);
        if (msg_type == MSG_LIST) m_parser.HandleListAnswer(frame);
    }
    // List files appear under drive_c in the state folder. Reading in binary keeps embedded NUL
    // bytes intact.
    std::string ListFile(const char* name) const {
        std::ifstream in(m_state / "drive_c" / name, std::ios::binary);
        std::stringstream text;
        text << in.rdbuf();
        return text.str();
    }
    // Every file under the state root, for tests that expect nothing to be written.
    std::vector<std::string> StateFiles() const {
        // The error_code form ends the loop quietly, giving an empty list when nothing has been
        // written. Without it, a missing directory would throw.
        std::vector<std::string> files;
        std::error_code ec;
        for (auto it = std::filesystem::recursive_directory_iterator(m_state, ec);
             !ec && it != std::filesystem::recursive_directory_iterator(); it.increment(ec)) {
            if (it->is_regular_file()) files.push_back(it->path().lexically_relative(m_state).string());
        }
        return files;
    }

    std::unique_ptr<testkit::StateFolder> m_folder;
    std::filesystem::path m_state;
};

// With chosen set to 1, writes go to devices[1]. Each tmenu and smenu pair selects which keys are
// copied into the record.
TEST_F(ConfigAnswerTest, CombinedNamesWriteTheChosenRecord) {
    m_table.count = 2;
    m_table.chosen = 1;
    DeviceRecord& r = m_table.devices[1];
    Config("tmenu=netconf&smenu=internal&dhcp=auto&dhcp_auto_detect=1");
    EXPECT_STREQ(r.dhcp, "auto");
    EXPECT_EQ(r.dhcp_auto_detect, 1);

    Config("tmenu=sysinfo&smenu=internet&ip=10.1.2.3&info=up&ret=4&con_stauts=2");
    EXPECT_STREQ(r.ip_addr, "10.1.2.3");
    EXPECT_STREQ(r.info, "up");
    EXPECT_EQ(r.ret, 4);
    EXPECT_EQ(r.con_stauts, 2);

    Config("tmenu=sysinfo&smenu=internet&get=1&ip=9.9.9.9&ret=7");  // a "get" answer keeps nothing
    EXPECT_STREQ(r.ip_addr, "10.1.2.3");
    EXPECT_EQ(r.ret, 4);

    Config("tmenu=linkstatus&smenu=wan&status=connected+now+and+for+long");
    EXPECT_STREQ(r.wan_status, "connected now a");  // cut to 15 bytes

    Config("tmenu=sysinfo&smenu=lanwan_samesubnet&status=1&ip_addr=10.0.0.2&subnet=255.0.0.0&dhcp=off");
    EXPECT_EQ(r.lanwan_samenetwork, 1);
    EXPECT_STREQ(r.ip_addr, "10.0.0.2");
    EXPECT_STREQ(r.subnet, "255.0.0.0");
    EXPECT_STREQ(r.dhcp, "off");

    // A pair that names no data, an empty tmenu and a missing tmenu are all ignored, so earlier
    // values remain.
    Config("tmenu=sysinfo&smenu=lan&ip_addr=1.1.1.1");  // not a name that carries data
    Config("tmenu=&smenu=internal&dhcp=x");
    Config("smenu=internal&dhcp=x");
    EXPECT_STREQ(r.ip_addr, "10.0.0.2");
    EXPECT_STREQ(r.dhcp, "off");
    EXPECT_EQ(m_table.devices[0].ip_addr[0], 0);  // only the chosen record is written
}

// Anyone on the segment can send a configuration answer with the right sequence number: it is
// applied only for a request of ours to one device, and only when that device sent it.
TEST_F(ConfigAnswerTest, ForgedConfigurationAnswersChangeNothing) {
    const Mac forger = MacNumber(66);
    const struct {
        const char* what;
        RequestEntry request;
        bool outstanding;
        Mac src;
        bool applied;
    } cases[] = {
        {"our request, from the device asked", Request(MSG_CONFIG, 1), true, DEVICE_MAC, true},
        {"during a search, from the box itself", Request(MSG_DISCOVERY, SUB_SEARCH), true, DEVICE_MAC, false},
        {"during a search, from anyone", Request(MSG_DISCOVERY, SUB_SEARCH), true, forger, false},
        {"our request, from another MAC", Request(MSG_CONFIG, 1), true, forger, false},
        {"no request outstanding", Request(MSG_CONFIG, 1), false, DEVICE_MAC, false},
    };
    // Each case resets the table, gives record 0 a known IP address and sets a pending mark. That
    // way a wrongly applied answer shows up in all three checks.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        m_table.Clear();
        m_table.count = 1;  // record 0 is the chosen one
        FillTextField(m_table.devices[0].ip_addr, "10.77.1.2");
        PendingRegister[0][32] = 1;  // sysinfo / lanwan_samesubnet
        if (c.outstanding) Ask(c.request);
        else m_parser.EndRequest();
        Config("tmenu=sysinfo&smenu=lanwan_samesubnet&ip_addr=6.6.6.6&status=1", c.src);
        EXPECT_STREQ(m_table.devices[0].ip_addr, c.applied ? "6.6.6.6" : "10.77.1.2");
        EXPECT_EQ(m_table.devices[0].lanwan_samenetwork, c.applied ? 1 : 0);
        EXPECT_EQ(PendingRegister[0][32], c.applied ? 0 : 1) << "only a handled answer clears its mark";
    }
}

// Only the mark for the answered tmenu and smenu pair is cleared; marks for other pairs stay set.
TEST_F(ConfigAnswerTest, HandledAnswerClearsItsPendingMark) {
    PendingRegister[2][22] = 1;  // netconf / internal
    PendingRegister[3][24] = 1;  // linkstatus / wan
    Config("tmenu=netconf&smenu=internal");
    EXPECT_EQ(PendingRegister[2][22], 0);
    EXPECT_EQ(PendingRegister[3][24], 1);
}

TEST_F(ConfigAnswerTest, ChosenIndexOutsideTheTableWritesNothing) {
    m_table.count = 2;
    // The values -1, count, capacity and a huge index are all rejected: the chosen index must lie
    // in [0, count).
    for (std::int32_t chosen : {-1, 2, DEVICE_TABLE_CAPACITY, 1 << 30}) {
        m_table.chosen = chosen;
        Config("tmenu=netconf&smenu=internal&dhcp=auto");
    }
    for (const DeviceRecord& r : m_table.devices) EXPECT_EQ(r.dhcp[0], 0);
}

// Raw list data is appended to the file for its code. Raw MSG_CONFIG frames count as list data as
// well.
TEST_F(ConfigAnswerTest, RawListDataGoesToTheRequestedCodesFile) {
    AskForList(5);
    Raw(MSG_LIST, 5, "aa:bb\n");
    Raw(MSG_LIST, 20, "cc:dd\n");  // code 20 shares the MAC list
    Raw(MSG_CONFIG, 5, "ee:ff\n");  // raw configuration answers are list data too
    EXPECT_EQ(ListFile("mac_list.txt"), "aa:bb\ncc:dd\nee:ff\n");

    AskForList(28);
    Raw(MSG_LIST, 28, std::string("x\0y", 3));
    EXPECT_EQ(ListFile("cmd_result.txt"), std::string("x\0y", 3));
    // Only mac_list.txt and cmd_result.txt exist, so no other file was written along the way.
    EXPECT_EQ(StateFiles().size(), 2u);

    const struct {
        int code;
        const char* path;
    } files[] = {{5, "C:\\mac_list.txt"},     {20, "C:\\mac_list.txt"},     {6, "C:\\wds_list.txt"},
                 {21, "C:\\wds_list.txt"},    {7, "C:\\ap_list.txt"},       {8, "C:\\channel_list.txt"},
                 {9, "C:\\wlclinet_list.txt"}, {10, "C:\\host_list.txt"},   {28, "C:\\cmd_result.txt"},
                 {11, nullptr},               {0, nullptr},                 {22, nullptr}};
    // The codes map to paths on C:, which the tests find under drive_c. Codes without a list file,
    // including 11, give nullptr.
    for (const auto& f : files) {
        const char* path = ListFileForCode(f.code);
        if (f.path == nullptr) {
            EXPECT_EQ(path, nullptr) << f.code;
        } else {
            ASSERT_NE(path, nullptr) << f.code;
            EXPECT_STREQ(path, f.path);
        }
    }
}

// Code 11 (the system log) is never written anywhere, but the raw answer still names its request.
TEST_F(ConfigAnswerTest, RawSyslogAnswerWritesNoFileAndClearsItsMark) {
    // The raw syslog answer clears its mark, and the code-1 frame that follows has no file to go
    // to, so the state folder stays empty.
    AskForList(11);
    PendingRegister[0][12] = 1;  // sysinfo / syslog
    Raw(MSG_CONFIG, 11, "syslog");
    Raw(MSG_LIST, 1, "nothing");  // a code without a list file
    EXPECT_EQ(PendingRegister[0][12], 0);
    EXPECT_EQ(StateFiles(), std::vector<std::string>{});
}

// List data is written only for the list request we have outstanding, from the device we asked.
TEST_F(ConfigAnswerTest, ListDataNobodyAskedForIsNotWritten) {
    const struct {
        const char* what;
        RequestEntry request;
        bool outstanding;
        BYTE code;
        Mac src;
    } cases[] = {
        {"during a search", Request(MSG_DISCOVERY, SUB_SEARCH), true, 5, DEVICE_MAC},
        {"no request outstanding", Request(MSG_CONFIG, 1, 5), false, 5, DEVICE_MAC},
        {"from another MAC", Request(MSG_CONFIG, 1, 5), true, 5, MacNumber(66)},
        {"another list than the one asked for", Request(MSG_CONFIG, 1, 7), true, 5, DEVICE_MAC},
        {"a request that asks for no list", Request(MSG_CONFIG, 1, 15), true, 5, DEVICE_MAC},
    };
    // Each case sends the same data both as a list frame and as a raw configuration frame, and
    // neither may create a file.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        if (c.outstanding) Ask(c.request);
        else m_parser.EndRequest();
        Raw(MSG_LIST, c.code, "forged\n", c.src);
        Raw(MSG_CONFIG, c.code, "forged\n", c.src);
        EXPECT_EQ(StateFiles(), std::vector<std::string>{});
    }
}

// A new request for the same list truncates its file, so only data sent after that request
// remains.
TEST_F(ConfigAnswerTest, EachListRequestStartsItsFileAfresh) {
    AskForList(10);
    Raw(MSG_LIST, 10, "old-host\n");
    Raw(MSG_LIST, 10, "old-host-2\n");
    AskForList(10);
    Raw(MSG_LIST, 10, "new-host\n");
    EXPECT_EQ(ListFile("host_list.txt"), "new-host\n");
}

// A device that floods its list cannot fill the disk: the file stops at its bound.
TEST_F(ConfigAnswerTest, ListFloodLeavesABoundedFile) {
    AskForList(7);
    const std::string chunk(FRAME_MAX_FRAGMENT, 'a');
    // This sends twice the bound in full-size fragments. The file must end at exactly
    // LIST_FILE_MAX_BYTES, which means a fragment that would cross the bound is cut short.
    const std::size_t frames = 2 * LIST_FILE_MAX_BYTES / chunk.size();
    for (std::size_t i = 0; i < frames; ++i) Raw(MSG_LIST, 7, chunk);
    EXPECT_EQ(std::filesystem::file_size(m_state / "drive_c" / "ap_list.txt"), LIST_FILE_MAX_BYTES);
}

// ---- Authentication answers ----

constexpr UINT WM_AUTH_PROBE = WM_USER + 77;
// The counter is a global because AuthProbeProc cannot capture state.
int g_authProbes = 0;

LRESULT CALLBACK AuthProbeProc(HWND hwnd, UINT msg, WPARAM wparam, LPARAM lparam) {
    if (msg == WM_AUTH_PROBE) ++g_authProbes;
    return DefWindowProcW(hwnd, msg, wparam, lparam);
}

// The authentication handler pauses for the configured time while still dispatching this thread's
// messages. The probe posted beforehand must therefore be handled during the pause.
TEST(AuthAnswerTest, PausesWhileDispatchingMessages) {
    const HWND hwnd = testkit::MakeMessageWindow(L"AuthProbe", AuthProbeProc);
    PostMessageW(hwnd, WM_AUTH_PROBE, 0, 0);

    Answer a;
    a.msg_type = MSG_AUTH;
    a.payload = EncipherText("auth=ok");
    const std::vector<BYTE> bytes = Bytes(a);
    // The pause setting is process-wide, so it is set to 200 ms here and put back to
    // AUTH_ANSWER_PAUSE_MS once the checks are done.
    SetAuthAnswerPause(200);
    CWpcap link;
    DeviceTable table{};
    ReplyParser parser(link, table);
    const DWORD start = GetTickCount();
    parser.HandleAuthAnswer(Accept(bytes));
    EXPECT_GE(GetTickCount() - start, 200u);
    EXPECT_EQ(g_authProbes, 1);
    SetAuthAnswerPause(AUTH_ANSWER_PAUSE_MS);
    DestroyWindow(hwnd);
}

}  // namespace
