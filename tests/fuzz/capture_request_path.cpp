// Reads the input as what a program (or anyone) says to the capture helper: records of a 2-byte
// length and that many bytes, each one message, also taken as a frame that arrived on the adapter.
// What the reader accepts must fit its kind, and what the sending rules let through must be the
// link protocol from the adapter's own address to broadcast or a station that answered, within the
// rate; anything else aborts, so the fuzzer reports it. Each message is an exact-size heap copy, so
// that a read past its end shows under AddressSanitizer.
#include "capture_request_path.h"

#include <cstdlib>
#include <cstring>
#include <memory>

#include "platform/capture_helper/capture_rules.h"

namespace capturefuzz {

namespace {

constexpr std::uint8_t OWN[6] = {0x02, 0x4c, 0x00, 0x00, 0x00, 0x10};
constexpr std::uint8_t BROADCAST[6] = {0xff, 0xff, 0xff, 0xff, 0xff, 0xff};
constexpr int IFINDEX = 2;

void CheckRequest(const capture_request& request, const std::uint8_t* message, std::size_t size) {
    if (request.slot >= CAPTURE_SLOTS || request.length != size - CAPTURE_HEADER_BYTES) std::abort();
    if (request.payload != message + CAPTURE_HEADER_BYTES) std::abort();
    switch (request.kind) {
    case CAPTURE_OPEN:
        if (request.length < 1 || request.length > CAPTURE_DEVICE_NAME_MAX) std::abort();
        if (std::memchr(request.payload, 0, request.length) != nullptr) std::abort();
        if (std::memchr(request.payload, '/', request.length) != nullptr) std::abort();
        break;
    case CAPTURE_SEND:
        if (request.length < CAPTURE_FRAME_MIN || request.length > CAPTURE_FRAME_MAX) std::abort();
        break;
    case CAPTURE_ASK_RIGHT:
    case CAPTURE_NEXT:
    case CAPTURE_CLOSE:
        if (request.length != 0) std::abort();
        break;
    default:
        std::abort();
    }
}

}  // namespace

void RunCaptureRequestPath(const std::uint8_t* data, std::size_t size) {
    auto answered = std::make_unique<capture_answered>();
    capture_rate rate{};
    std::uint64_t now_ms = 1000;
    unsigned sent_this_window = 0;
    std::uint64_t window = 0;
    std::size_t at = 0;
    while (at + 2 <= size) {
        std::size_t length = data[at] | (static_cast<std::size_t>(data[at + 1]) << 8);
        at += 2;
        if (length > size - at) length = size - at;
        const std::unique_ptr<std::uint8_t[]> message(new std::uint8_t[length == 0 ? 1 : length]);
        std::memcpy(message.get(), data + at, length);
        at += length;
        now_ms += length % 7 == 0 ? 400 : 1;

        capture_request request{};
        if (capture_read_request(message.get(), length, 0, &request) == nullptr) {
            CheckRequest(request, message.get(), length);
            if (request.kind == CAPTURE_SEND) {
                const bool answered_before =
                    request.length >= 6 && capture_has_answered(answered.get(), IFINDEX, request.payload);
                if (capture_check_send(answered.get(), &rate, IFINDEX, OWN, request.payload, request.length, now_ms) ==
                    nullptr) {
                    if (!capture_is_link_frame(request.payload, request.length)) std::abort();
                    if (std::memcmp(request.payload + 6, OWN, 6) != 0) std::abort();
                    if (std::memcmp(request.payload, BROADCAST, 6) != 0 && !answered_before) std::abort();
                    if (now_ms / 1000 != window) {
                        window = now_ms / 1000;
                        sent_this_window = 0;
                    }
                    // Fixed windows may straddle two calendar seconds: at most twice the rate in one.
                    if (++sent_this_window > 2 * CAPTURE_FRAMES_PER_SECOND) std::abort();
                }
            }
        }
        // The same bytes as a frame that arrived: only link-protocol senders are remembered.
        capture_note_received(answered.get(), IFINDEX, message.get(), length);
        if (answered->count > CAPTURE_ANSWERED_MAX) std::abort();
    }
}

}  // namespace capturefuzz
