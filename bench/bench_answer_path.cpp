// The cost of one discovery answer on the wizard's side: the answer tests, deciphering, and parsing into a record.
//
//   build/bin/bench_answer_path [--benchmark_filter=...]
//
// items_per_second is answer frames per second on one core. Frames are built once; each iteration
// takes the same captured bytes through the step(s) named by the benchmark.
#include <benchmark/benchmark.h>

#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "link/cipher.h"
#include "link/frame.h"
#include "link/key_value.h"
#include "link/link_context.h"
#include "link/reply_parser.h"

namespace {

const BYTE ADAPTER_MAC[6] = {0x02, 0x4c, 0x00, 0x00, 0x00, 0x10};
const BYTE BOX_MAC[6] = {0x02, 0x4c, 0x10, 0x00, 0x00, 0x01};

// A box's answer as devices send it: about 230 bytes of text, or padded to the largest that fits.
std::string AnswerText(bool largest) {
    std::string text =
        "product=Lumiro+N300&hostname=living-room&ip_addr=192.168.0.1&subnet=255.255.255.0&version=2.1.4"
        "&apcp_version=1.2&wireless_mode=1&channel=6&cups_port=631&cups_name=Office+Printer"
        "&cups_manufacturer=Acme&cups_product=Laser+200";
    if (largest) text += "&name=" + std::string(1014 - text.size() - 6, 'n');
    return text;
}

std::vector<BYTE> AnswerFrameBytes(bool largest) {
    const std::vector<BYTE> payload = EncipherText(AnswerText(largest));
    LinkFrame frame;
    frame.SetDestination(ADAPTER_MAC);
    frame.SetSource(BOX_MAC);
    frame.SetMsgType(MSG_DISCOVERY);
    frame.SetMsgSubtype(SUB_ANSWER);
    frame.SetFlags(FLAG_REPLY);
    frame.SetSequence(1);
    frame.SetPayload(payload);
    return std::vector<BYTE>(frame.Data(), frame.Data() + frame.Length());
}

AnswerFrame Accept(const std::vector<BYTE>& bytes) {
    AnswerFrame answer{};
    CheckAnswer(bytes.data(), bytes.size(), bytes.size(), ADAPTER_MAC, 1, &answer);
    return answer;
}

void BM_AcceptAnswer(benchmark::State& state) {
    const std::vector<BYTE> bytes = AnswerFrameBytes(state.range(0) != 0);
    for (auto _ : state) {
        AnswerFrame answer{};
        benchmark::DoNotOptimize(CheckAnswer(bytes.data(), bytes.size(), bytes.size(), ADAPTER_MAC, 1, &answer));
        benchmark::DoNotOptimize(answer);
    }
    state.SetItemsProcessed(state.iterations());
}

void BM_DecipherAnswer(benchmark::State& state) {
    const std::vector<BYTE> bytes = AnswerFrameBytes(state.range(0) != 0);
    const AnswerFrame answer = Accept(bytes);
    BYTE text[FRAME_MAX_FRAGMENT + 1];
    for (auto _ : state) {
        benchmark::DoNotOptimize(Decipher(answer.payload.data(), answer.payload.size(), text, sizeof text));
        benchmark::ClobberMemory();
    }
    state.SetItemsProcessed(state.iterations());
}

// The whole path the engine takes for one answer: the four tests, then the reply parser (which
// deciphers, splits the pairs and fills a record). The table is emptied each time, so that every
// frame is a new device rather than a duplicate.
void BM_AcceptDecipherParseAnswer(benchmark::State& state) {
    const std::vector<BYTE> bytes = AnswerFrameBytes(state.range(0) != 0);
    CWpcap wpcap;
    std::memcpy(wpcap.Context().source_mac, ADAPTER_MAC, 6);
    const auto table = std::make_unique<DeviceTable>();
    ReplyParser parser(wpcap, *table);
    for (auto _ : state) {
        table->count = 0;
        AnswerFrame answer{};
        if (CheckAnswer(bytes.data(), bytes.size(), bytes.size(), ADAPTER_MAC, 1, &answer) == AnswerCheck::Answer) {
            parser.HandleDiscoveryAnswer(answer);
        }
        benchmark::DoNotOptimize(table->count);
    }
    if (table->count != 1) state.SkipWithError("the answer was not recorded");
    state.SetItemsProcessed(state.iterations());
}

// Argument: 0 = a typical answer (about 240 payload bytes), 1 = the largest answer (1024 bytes).
BENCHMARK(BM_AcceptAnswer)->Arg(0)->Arg(1);
BENCHMARK(BM_DecipherAnswer)->Arg(0)->Arg(1);
BENCHMARK(BM_AcceptDecipherParseAnswer)->Arg(0)->Arg(1);

}  // namespace

BENCHMARK_MAIN();
