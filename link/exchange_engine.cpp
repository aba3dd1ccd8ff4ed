// The exchange engine: turns, attempts, listening windows, the closing frame and the hand-over to the reply parser.
#include "link/exchange_engine.h"

#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <string>

#include "link/answer_sink.h"
#include "link/frame.h"
#include "link/lab_guard.h"
#include "link/link_context.h"
#include "link/request_composer.h"
#include "link/text_field.h"
#include "link/trace_text.h"
#include "platform/core/message_queue.h"
#include "platform/os/capture_helper.h"
#include "platform/os/debug_trace.h"
#include "platform/os/files.h"

LUMIRO_TRACE_CHANNEL(link);

namespace {

constexpr BYTE MSG_FIRMWARE_UPLOAD_SUBTYPE = 2;  // msg_type 4 subtype 2: the long firmware turns
constexpr BYTE MSG_FIRMWARE_ANSWER_SUBTYPE = 1;  // msg_type 4 subtype 1: firmware answer
constexpr BYTE COMMAND_NETCONF_MODE = 17;
constexpr DWORD SEND_FAILURE_PAUSE_SECONDS = 3;
constexpr DWORD SLOW_RETRY_PAUSE_SECONDS = 10;

std::atomic<const CaptureLibrary*> g_capture{nullptr};
std::atomic<DWORD> g_secondLengthMs{1000};

const CaptureLibrary& Capture() {
    const CaptureLibrary* library = g_capture.load();
    return library != nullptr ? *library : RealCaptureLibrary();
}

// The engine's seconds clock: whole seconds of the monotonic clock (or shorter "seconds" for tests).
// A window of n seconds ends when the count has advanced by n, between n - 1 and n seconds of real
// time, as boxes expect; a step of the calendar clock (by hand, or by time synchronisation) neither
// stretches nor cuts it.
std::int64_t NowSeconds() {
    const DWORD length = g_secondLengthMs.load();
    const auto ms = std::chrono::duration_cast<std::chrono::milliseconds>(
        std::chrono::steady_clock::now().time_since_epoch());
    return ms.count() / (length == 0 ? 1 : length);
}

void PauseSeconds(DWORD seconds) { PumpMessagesFor(seconds * g_secondLengthMs.load()); }

bool IsSlowRetryRequest(const RequestEntry& entry) {
    return (entry.msg_type == MSG_FIRMWARE && entry.msg_subtype == MSG_FIRMWARE_UPLOAD_SUBTYPE) ||
           entry.command == COMMAND_NETCONF_MODE;
}

bool IsDiscoverySearch(const RequestEntry& entry) {
    return entry.msg_type == MSG_DISCOVERY && entry.msg_subtype == SUB_SEARCH;
}

bool IsDirectedRequest(const RequestEntry& entry) {
    return entry.msg_type == MSG_DISCOVERY && entry.msg_subtype == SUB_DIRECT;
}

// Fills the planned fragment: from payload_bytes when it holds the payload (always from its start),
// else from payload_file at sent_offset. PlanTurn has zeroed the payload area, so a file that cannot
// be opened or read sends zero bytes, never what an earlier turn carried.
void FillPayload(LinkFrame& frame, const RequestEntry& entry) {
    std::span<BYTE> payload = frame.Payload();
    if (payload.empty()) return;
    if (entry.payload_bytes[0] != 0) {
        std::memcpy(payload.data(), entry.payload_bytes, payload.size());
        return;
    }
    char path[LINK_PATH_CAPACITY];
    FillTextField(path, TextFieldView(entry.payload_file));
    FILE* file = nullptr;
    if (fopen_s(&file, path, "rb") != 0 || file == nullptr) return;
    if (std::fseek(file, static_cast<long>(entry.sent_offset), SEEK_SET) == 0) {
        const std::size_t got = std::fread(payload.data(), 1, payload.size(), file);
        (void)got;  // a short file leaves the rest of the fragment zero
    }
    std::fclose(file);
}

// The part of the payload handed over advances only with a new sequence number, on a frame
// that is not the closing one, when the payload does not fit in one frame.
void NoteFrameSent(RequestEntry& entry, const LinkFrame& frame) {
    const auto sequence = static_cast<std::int32_t>(frame.Sequence());
    const auto fragment = static_cast<std::int32_t>(frame.FragmentLength());
    if (sequence > entry.last_sent_sequence && (frame.Flags() & FLAG_FINAL) == 0 && fragment != entry.total_length) {
        entry.sent_offset += fragment;
    }
    entry.last_sent_sequence = sequence;
}

enum class ListenResult { Silent, Answered, Final, CaptureFailed };

struct Listening {
    ListenResult result = ListenResult::Silent;
    BYTE answerFlags = 0;  // flags of the last answer of the window
};

// An answer with FLAG_FINAL completes the exchange. For a search only a confirmation of our closing
// frame does: boxes answer the search itself without it, so a FLAG_FINAL answer in the search's own
// window (which anyone on the segment can send) must not cut the window short for every other box;
// it is taken as an ordinary answer instead. Any other request may be completed by its first answer.
bool CompletesExchange(const AnswerFrame& answer, const RequestEntry& entry, const LinkFrame& frame) {
    if ((answer.flags & FLAG_FINAL) == 0) return false;
    return !IsDiscoverySearch(entry) || (frame.Flags() & FLAG_FINAL) != 0;
}

// The outstanding request, for the reply parser, from the first frame until RunExchange returns.
class RequestScope {
public:
    RequestScope(AnswerSink& sink, const RequestEntry& entry, const BYTE device_mac[FRAME_MAC_LENGTH]) : m_sink(sink) {
        m_sink.BeginRequest(entry, device_mac);
    }
    ~RequestScope() { m_sink.EndRequest(); }
    RequestScope(const RequestScope&) = delete;
    RequestScope& operator=(const RequestScope&) = delete;

private:
    AnswerSink& m_sink;
};

const char* CheckText(AnswerCheck check) {
    switch (check) {
    case AnswerCheck::Answer: return "accepted";
    case AnswerCheck::OwnFrame: return "our own frame";
    case AnswerCheck::NotReply: return "not a reply";
    case AnswerCheck::WrongSequence: return "wrong sequence number";
    case AnswerCheck::WrongEtherType: return "wrong EtherType";
    case AnswerCheck::Truncated: return "too short";
    }
    return "?";
}

// What the trace says of a frame that failed the answer tests: its source (when it was captured)
// and why it was dropped.
void TraceDropped(const u_char* bytes, const pcap_pkthdr& header, AnswerCheck check) {
    if (!lumiro::platform::TraceOn(lumiro_trace_channel)) return;  // nothing made when the trace is off
    constexpr std::size_t SOURCE_END = 2 * FRAME_MAC_LENGTH;
    const std::string from = header.caplen >= SOURCE_END ? TraceMac(bytes + FRAME_MAC_LENGTH) : std::string("?");
    TRACE("heard %u bytes from %s: dropped, %s", header.len, from.c_str(), CheckText(check));
}

const char* RequestKind(const RequestEntry& entry) {
    if (IsDiscoverySearch(entry)) return "search";
    if (IsDirectedRequest(entry)) return "directed";
    return "request";
}

// One listening window. Every delivered frame goes through the four answer tests; a search
// listens to the end of the window so that every device can answer, any other request stops at
// its first answer.
Listening Listen(pcap_t* handle, AnswerSink& sink, const RequestEntry& entry, const LinkFrame& frame,
                 const BYTE own_mac[FRAME_MAC_LENGTH], int window_seconds) {
    const CaptureLibrary& capture = Capture();
    const bool whole_window = IsDiscoverySearch(entry);
    const DWORD sequence = frame.Sequence();
    Listening listening;
    const std::int64_t start = NowSeconds();
    while (NowSeconds() - start < window_seconds) {
        pcap_pkthdr* header = nullptr;
        const u_char* bytes = nullptr;
        const int got = capture.next_ex(handle, &header, &bytes);
        // An error (the interface was removed or went down) will not go away by asking again: it
        // ends the window at once instead of spinning on the failing handle until the window is over.
        if (got < 0) {
            listening.result = ListenResult::CaptureFailed;
            return listening;
        }
        if (got != 1 || header == nullptr || bytes == nullptr) continue;
        AnswerFrame answer{};
        const AnswerCheck check = CheckAnswer(bytes, header->caplen, header->len, own_mac, sequence, &answer);
        if (check != AnswerCheck::Answer) {
            TraceDropped(bytes, *header, check);
            continue;
        }
        TRACE("heard %u bytes from %s: type %u/%u, flags 0x%02x, sequence %u", header->len,
              TraceMac(answer.src_mac).c_str(), answer.msg_type, answer.msg_subtype, answer.flags, sequence);
        if (CompletesExchange(answer, entry, frame)) {
            if (answer.msg_type == MSG_FIRMWARE && answer.msg_subtype == MSG_FIRMWARE_ANSWER_SUBTYPE) {
                ClearPending("sysconf", "firmup");
            }
            listening.result = ListenResult::Final;
            return listening;
        }
        listening.result = ListenResult::Answered;
        listening.answerFlags = answer.flags;
        sink.DispatchAnswer(answer);
        if (!whole_window) break;
    }
    return listening;
}

}  // namespace

int ExchangeAttemptLimit(const RequestEntry& entry) {
    if (entry.msg_type == MSG_FIRMWARE && entry.msg_subtype == MSG_FIRMWARE_UPLOAD_SUBTYPE) return 30;
    if (entry.command == COMMAND_NETCONF_MODE) return 30;
    return 3;
}

int ExchangeWindowSeconds(const RequestEntry& entry) {
    if (entry.msg_subtype == 2) return 10;
    if (entry.command == 7 || entry.command == 8) return 10;
    if (entry.command == 25) return 5;
    // Command 21 (the WDS settings) answers like every other settings request: 3 seconds.
    return 3;
}

std::int64_t ExchangeTurnLimit(const RequestEntry& entry) {
    const std::int64_t total = entry.total_length > 0 ? entry.total_length : 0;
    const std::int64_t payload_turns = total <= 1024 ? 1 : (total + 1023) / 1024;
    return payload_turns + EXCHANGE_EXTRA_TURNS;
}

ExchangeResult RunExchange(LinkContext& context, AnswerSink& sink, const BYTE* device_mac) {
    if (context.entry_count == 0) return ExchangeResult::Completed;
    RequestEntry& entry = context.entries[0];
    const CaptureLibrary& capture = Capture();

    char device[LINK_DEVICE_CAPACITY];
    FillTextField(device, TextFieldView(context.device));
    static constexpr BYTE NO_DEVICE[FRAME_MAC_LENGTH] = {};
    const BYTE* chosen_mac = device_mac != nullptr ? device_mac : NO_DEVICE;
    LinkFrame frame = BuildWizardFrame(entry, context.source_mac, chosen_mac);
    const RequestScope scope(sink, entry, chosen_mac);
    const int attempt_limit = ExchangeAttemptLimit(entry);
    const std::int64_t turn_limit = ExchangeTurnLimit(entry);
    DWORD sequence = 1;

    for (;;) {
        // A new turn.
        frame.SetSequence(sequence);
        if (frame.PlanTurn(entry.total_length, entry.sent_offset) != 0) FillPayload(frame, entry);
        const int window = ExchangeWindowSeconds(entry);
        int attempts = 0;

        // The capture handle lives for this turn only.
        char errbuf[PCAP_ERRBUF_SIZE] = {};
        pcap_t* handle = capture.open_live(device, EXCHANGE_SNAPLEN, EXCHANGE_PROMISCUOUS, EXCHANGE_READ_TIMEOUT_MS, errbuf);
        if (handle == nullptr) {
            TRACE("adapter %s: cannot be opened: %s", device, errbuf);
            return ExchangeResult::AdapterUnavailable;
        }

        bool next_turn = false;
        while (!next_turn) {
            // Send the frame.
            TRACE("adapter %s (%s): sent %s, type %u/%u, sequence %u, flags 0x%02x, %zu bytes to %s", device,
                  TraceMac(context.source_mac).c_str(), RequestKind(entry), entry.msg_type, entry.msg_subtype,
                  frame.Sequence(), frame.Flags(), frame.Length(), TraceMac(frame.Data()).c_str());
            if (capture.sendpacket(handle, frame.Data(), static_cast<int>(frame.Length())) != 0) {
                TRACE("adapter %s: the frame could not be sent", device);
                capture.perror(handle, "error");
                PauseSeconds(SEND_FAILURE_PAUSE_SECONDS);
                capture.close(handle);
                return ExchangeResult::Failed;
            }
            // A directed request expects no answer.
            if (IsDirectedRequest(entry)) {
                capture.close(handle);
                return ExchangeResult::Completed;
            }
            NoteFrameSent(entry, frame);

            const Listening listening = Listen(handle, sink, entry, frame, context.source_mac, window);
            if (listening.result == ListenResult::CaptureFailed) {
                TRACE("adapter %s: capturing failed", device);
                capture.perror(handle, "error");
                capture.close(handle);
                return ExchangeResult::Failed;
            }
            if (listening.result == ListenResult::Final) {
                TRACE("adapter %s: the exchange was closed by a device", device);
                std::memset(context.entries, 0, sizeof context.entries);
                ClearPendingRegister();
                capture.close(handle);
                return ExchangeResult::Completed;
            }
            if (listening.result == ListenResult::Silent) {
                // No answer: the same frame again, same sequence, until the attempts run out.
                TRACE("adapter %s: no answer in %d s (attempt %d of %d)", device, window, attempts + 1, attempt_limit);
                if (IsSlowRetryRequest(entry)) PauseSeconds(SLOW_RETRY_PAUSE_SECONDS);
                if (++attempts >= attempt_limit) {
                    capture.close(handle);
                    return ExchangeResult::Failed;
                }
                continue;
            }
            // The turn was answered.
            ++sequence;
            if (static_cast<std::int64_t>(sequence) > turn_limit) {
                TRACE("adapter %s: the exchange ran out of turns", device);
                capture.close(handle);
                return ExchangeResult::Failed;
            }
            frame.SetSequence(sequence);
            if (((listening.answerFlags | frame.Flags()) & FLAG_MORE) != 0) {
                capture.close(handle);
                next_turn = true;  // the next turn re-opens the adapter
            } else {
                frame.AddFlags(FLAG_FINAL);  // the closing frame, to be confirmed by a device
                attempts = 0;
            }
        }
    }
}

namespace {

// The capture handle stands in the capture helper (platform/os/capture_helper.h), the process that
// alone holds the raw-network right: it opens the adapter in immediate, non-blocking mode with a
// buffer sized for the protocol's answers, and answers each read within about the read timeout, with
// or without a frame, so that the listening window ends on a silent segment. The tests' lab-only
// catch is checked here first, and the helper is started with it too.
pcap_t* OpenCaptureDevice(const char* device, int snaplen, int promisc, int timeout_ms, char* errbuf) {
    (void)snaplen;
    (void)promisc;
    (void)timeout_ms;
    if (std::string why; !lumiro::link::MayOpenCaptureDevices(&why)) {
        std::snprintf(errbuf, PCAP_ERRBUF_SIZE, "%s", why.c_str());
        return nullptr;
    }
    return reinterpret_cast<pcap_t*>(lumiro::platform::HelperOpen(device, errbuf));
}

lumiro::platform::HelperCapture* Helped(pcap_t* handle) {
    return reinterpret_cast<lumiro::platform::HelperCapture*>(handle);
}

int SendFrame(pcap_t* handle, const u_char* bytes, int length) { return lumiro::platform::HelperSend(Helped(handle), bytes, length); }

int NextFrame(pcap_t* handle, pcap_pkthdr** header, const u_char** bytes) {
    return lumiro::platform::HelperNext(Helped(handle), header, bytes);
}

void CloseCapture(pcap_t* handle) { lumiro::platform::HelperClose(Helped(handle)); }

void PrintCaptureError(pcap_t* handle, const char* prefix) { lumiro::platform::HelperPerror(Helped(handle), prefix); }

}  // namespace

const CaptureLibrary& RealCaptureLibrary() {
    static const CaptureLibrary real = {
        OpenCaptureDevice, SendFrame, NextFrame, CloseCapture, PrintCaptureError,
    };
    return real;
}

void SetCaptureLibrary(const CaptureLibrary* library) { g_capture.store(library); }

void SetExchangeSecondLength(DWORD milliseconds) { g_secondLengthMs.store(milliseconds == 0 ? 1 : milliseconds); }
