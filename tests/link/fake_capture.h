// A scripted capture library for exchange-engine logic tests: records every frame sent and captures
// what a scripted segment answers, with a fast engine clock.
#pragma once

#include <gtest/gtest.h>

#include <deque>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "link/exchange_engine.h"
#include "link/link_context.h"
#include "link/reply_parser.h"
#include "tests/link/link_test_support.h"

namespace enginetest {

using linktest::Mac;

// One frame the engine sent, with the entry's sent_offset as it stood just before the send.
struct SentFrame {
    std::vector<BYTE> bytes;
    std::int32_t offset_before = 0;

    BYTE Flags() const { return bytes[16]; }
    DWORD Le32(std::size_t at) const {
        return static_cast<DWORD>(bytes[at]) | static_cast<DWORD>(bytes[at + 1]) << 8 |
               static_cast<DWORD>(bytes[at + 2]) << 16 | static_cast<DWORD>(bytes[at + 3]) << 24;
    }
    DWORD Sequence() const { return Le32(26); }
    DWORD FragmentLength() const { return Le32(22); }
    std::int32_t TotalLength() const { return static_cast<std::int32_t>(Le32(18)); }
};

// The segment: what was sent, what waits to be captured, and the script that answers.
struct Segment {
    std::vector<SentFrame> sent;
    std::deque<std::vector<BYTE>> pending;
    // Called after each send with the index of the frame in `sent`; queues answers with Answer().
    std::function<void(Segment&, const SentFrame&, std::size_t)> respond;
    // Called at the start of every capture call, before anything pending is delivered.
    std::function<void(Segment&)> before_next;
    bool echo = true;  // the capture sees our own frames, as libpcap does on Linux
    bool fail_open = false;
    bool fail_send = false;
    bool fail_capture = false;  // every capture call fails (-1), as when the interface is removed
    int capture_calls = 0;
    int failed_capture_calls = 0;
    int opens = 0;
    std::vector<std::string> opened_devices;
    int closes = 0;
    int open_handles = 0;
    std::string perror_prefix;
    const LinkContext* context = nullptr;  // whose first entry's sent_offset each SentFrame records

    void Answer(const linktest::Answer& answer) { pending.push_back(linktest::Bytes(answer)); }
};

// Installs the scripted library and a fast clock ("seconds" of second_ms) for the fixture's life;
// makes the link object with the adapter "fake0" with linktest::ADAPTER_MAC, a zeroed table and a
// reply parser that fills it.
class EngineFixture : public ::testing::Test {
protected:
    static constexpr DWORD SECOND_MS = 20;

    void SetUp() override;
    void TearDown() override;

    LinkContext& Context() { return m_wpcap->Context(); }
    CWpcap& Link() { return *m_wpcap; }
    // Puts the discovery search "CC01" into the context as its only entry.
    void ComposeSearch();
    // Runs the context's exchange with the fixture's parser as its sink, addressed (when the request
    // goes to one device) to the table's chosen record; true when it was completed.
    bool RunExchange() { return Run() == ExchangeResult::Completed; }
    ExchangeResult Run();

    Segment m_segment;
    DeviceTable m_table{};

private:
    std::unique_ptr<CWpcap> m_wpcap;
    std::unique_ptr<ReplyParser> m_parser;
};

// A device's confirmation of a closing frame.
linktest::Answer Confirmation(DWORD sequence, Mac src = linktest::DEVICE_MAC);
// A complete printer answer for box n (distinct MAC and names), to the adapter.
linktest::Answer PrinterAnswer(int n, DWORD sequence, BYTE flags = FLAG_REPLY);
Mac BoxMac(int n);
// A configuration answer (type 3) carrying the enciphered text.
linktest::Answer ConfigAnswer(std::string_view text, Mac src, DWORD sequence, BYTE flags = FLAG_REPLY);
// A raw list answer (type 6, FLAG_RAW) for the code.
linktest::Answer ListAnswer(BYTE code, std::string_view data, Mac src, DWORD sequence, BYTE flags = FLAG_REPLY | FLAG_RAW);

}  // namespace enginetest
