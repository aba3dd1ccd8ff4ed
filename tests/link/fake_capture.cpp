// The scripted capture library behind EngineFixture: function-pointer stand-ins for libpcap.
#include "tests/link/fake_capture.h"

#include <chrono>
#include <cstdio>
#include <cstring>
#include <thread>

#include "link/request_composer.h"
#include "link/text_field.h"

namespace enginetest {
namespace {

// The fakes are plain function pointers with no context argument, so they reach the running
// fixture's Segment through this global, which SetUp sets and TearDown clears.
Segment* g_segment = nullptr;
// The last delivered frame and its header live here, so the pointers FakeNext hands out stay valid
// until the next capture call.
std::vector<BYTE> g_captured;
pcap_pkthdr g_header{};

// A non-null value that is never dereferenced; each fake checks that it gets this handle back.
pcap_t* const FAKE_HANDLE = reinterpret_cast<pcap_t*>(static_cast<std::uintptr_t>(0x5eed));

// Checks the engine's open arguments and that no second handle opens while one is open; fail_open
// returns null with a libpcap-style message in errbuf.
pcap_t* FakeOpen(const char* device, int snaplen, int promisc, int timeout_ms, char* errbuf) {
    ++g_segment->opens;
    g_segment->opened_devices.push_back(device);
    EXPECT_EQ(snaplen, 1514);
    EXPECT_EQ(promisc, 0);
    EXPECT_EQ(timeout_ms, 1);
    if (g_segment->fail_open) {
        std::snprintf(errbuf, PCAP_ERRBUF_SIZE, "%s: No such device exists", device);
        return nullptr;
    }
    EXPECT_EQ(g_segment->open_handles, 0) << "a turn opened the adapter while it was open";
    ++g_segment->open_handles;
    return FAKE_HANDLE;
}

// With echo on, the sent frame is queued for capture before respond queues any answers, so the
// engine captures its own frame first.
int FakeSend(pcap_t* handle, const u_char* bytes, int length) {
    EXPECT_EQ(handle, FAKE_HANDLE);
    EXPECT_EQ(g_segment->open_handles, 1) << "sent on a closed adapter";
    if (g_segment->fail_send) return -1;
    SentFrame frame{std::vector<BYTE>(bytes, bytes + length), 0};
    // SetUp points context at the fixture's context; without it offset_before stays 0.
    if (g_segment->context != nullptr) frame.offset_before = g_segment->context->entries[0].sent_offset;
    g_segment->sent.push_back(frame);
    if (g_segment->echo) g_segment->pending.push_back(frame.bytes);
    // respond gets the stored copy in sent and its index, e.g. 0 after the first send.
    if (g_segment->respond) g_segment->respond(*g_segment, g_segment->sent.back(), g_segment->sent.size() - 1);
    return 0;
}

// before_next runs before anything else, so a script can queue a frame or set fail_capture for the
// very call it runs in. An empty queue returns 0 after 200 µs, the way a read timeout does.
int FakeNext(pcap_t* handle, pcap_pkthdr** header, const u_char** bytes) {
    EXPECT_EQ(handle, FAKE_HANDLE);
    ++g_segment->capture_calls;
    if (g_segment->before_next) g_segment->before_next(*g_segment);
    if (g_segment->fail_capture) {
        ++g_segment->failed_capture_calls;
        return -1;
    }
    if (g_segment->pending.empty()) {
        std::this_thread::sleep_for(std::chrono::microseconds(200));
        return 0;
    }
    // The bytes are moved out before pop_front so they outlive the deque slot.
    g_captured = std::move(g_segment->pending.front());
    g_segment->pending.pop_front();
    g_header = pcap_pkthdr{};
    // caplen equals len because the fake never truncates a frame.
    g_header.caplen = static_cast<bpf_u_int32>(g_captured.size());
    g_header.len = g_header.caplen;
    *header = &g_header;
    *bytes = g_captured.data();
    return 1;
}

void FakeClose(pcap_t* handle) {
    EXPECT_EQ(handle, FAKE_HANDLE);
    ++g_segment->closes;
    // open_handles drops back to 0, so the next open passes FakeOpen's check.
    --g_segment->open_handles;
}

void FakePerror(pcap_t*, const char* prefix) {
    g_segment->perror_prefix = prefix;
    // The printed reason depends on fail_capture: a capture failure when it is set, otherwise a
    // send failure.
    std::fprintf(stderr, "%s: %s\n", prefix, g_segment->fail_capture ? "The interface disappeared" : "send: Network is down");
}

const CaptureLibrary FAKE_LIBRARY = {FakeOpen, FakeSend, FakeNext, FakeClose, FakePerror};

}  // namespace

// The segment pointer and fake library are installed before CWpcap is made, and the parser is
// built on the cleared table and the new link object.
void EngineFixture::SetUp() {
    g_segment = &m_segment;
    SetCaptureLibrary(&FAKE_LIBRARY);
    // Engine "seconds" become SECOND_MS, so the engine's timeouts run 50 times faster than the
    // 1000 ms restored in TearDown.
    SetExchangeSecondLength(SECOND_MS);
    SetAuthAnswerPause(0);
    m_wpcap = std::make_unique<CWpcap>();
    m_table.Clear();
    m_parser = std::make_unique<ReplyParser>(*m_wpcap, m_table);
    m_segment.context = &Context();
    FillTextField(Context().device, "fake0");
    std::memcpy(Context().source_mac, linktest::ADAPTER_MAC.data(), 6);
}

// The parser is destroyed before the link object it refers to; the real library, clock and pause
// are restored before the segment pointer is dropped.
void EngineFixture::TearDown() {
    m_parser.reset();
    m_wpcap.reset();
    SetCaptureLibrary(nullptr);
    SetExchangeSecondLength(1000);
    SetAuthAnswerPause(AUTH_ANSWER_PAUSE_MS);
    g_segment = nullptr;
}

ExchangeResult EngineFixture::Run() {
    const DeviceRecord* chosen = m_table.Chosen();
    // Without a chosen record the exchange gets a null address.
    return ::RunExchange(Context(), *m_parser, chosen != nullptr ? chosen->mac : nullptr);
}

void EngineFixture::ComposeSearch() {
    // Resetting entry_count makes the search the context's only entry.
    Context().entry_count = 0;
    ASSERT_TRUE(ComposeRequest(Context(), SUB_SEARCH, REQUEST_SEARCH_TEXT));
}

// Box n's low 16 bits form the last two bytes: n = 300 gives 0x01, 0x2c.
Mac BoxMac(int n) { return Mac{0x02, 0x4c, 0x10, 0x00, static_cast<BYTE>(n >> 8), static_cast<BYTE>(n)}; }

linktest::Answer Confirmation(DWORD sequence, Mac src) {
    linktest::Answer a;
    a.src = src;
    a.flags = FLAG_REPLY | FLAG_FINAL;
    a.sequence = sequence;
    return a;
}

linktest::Answer PrinterAnswer(int n, DWORD sequence, BYTE flags) {
    // Every field depends on n so boxes stay distinct; n = 3 gives hostname box-3 and address
    // 10.77.1.3.
    const std::string text = "product=Lumiro+N" + std::to_string(n) + "&hostname=box-" + std::to_string(n) +
                             "&ip_addr=10.77.1." + std::to_string(n) +
                             "&cups_port=631&cups_name=Printer+" + std::to_string(n) +
                             "&cups_manufacturer=Acme&cups_product=Laser";
    linktest::Answer a = linktest::DiscoveryAnswer(text, BoxMac(n), flags);
    a.sequence = sequence;
    return a;
}

linktest::Answer ConfigAnswer(std::string_view text, Mac src, DWORD sequence, BYTE flags) {
    linktest::Answer a;
    a.src = src;
    a.msg_type = MSG_CONFIG;
    a.msg_subtype = 1;
    a.flags = flags;
    a.sequence = sequence;
    // The text is enciphered as in discovery answers, while ListAnswer copies its data raw.
    a.payload = EncipherText(text);
    return a;
}

linktest::Answer ListAnswer(BYTE code, std::string_view data, Mac src, DWORD sequence, BYTE flags) {
    linktest::Answer a;
    a.src = src;
    a.msg_type = MSG_LIST;
    a.msg_subtype = 1;
    a.flags = flags;
    a.command = code;
    a.sequence = sequence;
    a.payload.assign(data.begin(), data.end());
    return a;
}

}  // namespace enginetest
