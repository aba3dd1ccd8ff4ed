// The exchange engine: carries the link context's first request entry over its adapter through the capture helper.
#pragma once

#include <pcap/pcap.h>

#include <cstdint>

#include "platform/core/types.h"

class AnswerSink;
struct LinkContext;
struct RequestEntry;

// Capture settings of every turn.
inline constexpr int EXCHANGE_SNAPLEN = 1514;
inline constexpr int EXCHANGE_PROMISCUOUS = 0;
inline constexpr int EXCHANGE_READ_TIMEOUT_MS = 1;

// A turn is one sequence number. A request takes as many turns as its payload needs (1024 bytes a
// turn, at least one), plus this many more for a device's FLAG_MORE and for closing frames that are
// answered without FLAG_FINAL; a device that never completes the exchange cannot keep the engine
// going beyond that.
inline constexpr int EXCHANGE_EXTRA_TURNS = 16;

// How an exchange ended.
enum class ExchangeResult {
    Completed,           // a closing answer arrived, a directed request was sent, or the queue was empty
    Failed,              // a frame could not be sent, capturing failed, or the attempts or turns ran out
    AdapterUnavailable,  // the adapter could not be opened: nothing was sent
};

// Runs entry 0 of the link context on the context's adapter: open, send, listen, retry, close the
// exchange with FLAG_FINAL, follow FLAG_MORE. Every accepted answer goes to `sink`, in the order it
// was heard; nothing of it is kept here. `device_mac` is the device a request to one device is
// addressed to (null: none, as for a search). A failed send or capture prints the library's text
// after "error". Without its adapter the wizard cannot work: the caller decides what that ends.
//
// Runs on the thread that owns the context (the search worker), one run at a time, without locks;
// it writes the context's entries.
ExchangeResult RunExchange(LinkContext& context, AnswerSink& sink, const BYTE* device_mac = nullptr);

// Attempts per turn and listening window per attempt (seconds) of a request entry.
int ExchangeAttemptLimit(const RequestEntry& entry);
int ExchangeWindowSeconds(const RequestEntry& entry);
// The most turns (sequence numbers) a request entry may take.
std::int64_t ExchangeTurnLimit(const RequestEntry& entry);

// The capture library as the engine calls it. Tests put a scripted one in its place; the program
// always uses RealCaptureLibrary: libpcap's calls made by the capture helper (lumiro-capture), the
// small process that alone holds the raw-network right, on handles that stand for the helper's.
struct CaptureLibrary {
    pcap_t* (*open_live)(const char* device, int snaplen, int promisc, int timeout_ms, char* errbuf);
    int (*sendpacket)(pcap_t* handle, const u_char* bytes, int length);
    int (*next_ex)(pcap_t* handle, pcap_pkthdr** header, const u_char** bytes);
    void (*close)(pcap_t* handle);
    // Prints the library's error text of the handle after the prefix and ": " on standard error.
    void (*perror)(pcap_t* handle, const char* prefix);
};

const CaptureLibrary& RealCaptureLibrary();

// Test seams, process-wide, to be set while no exchange runs. nullptr restores libpcap.
void SetCaptureLibrary(const CaptureLibrary* library);
// Length of one "second" of the engine's clock and pauses in milliseconds. At 1000 (the default)
// windows are measured in whole seconds of the monotonic clock, as the protocol's timing wants;
// a smaller value runs the same logic faster for tests.
void SetExchangeSecondLength(DWORD milliseconds);
