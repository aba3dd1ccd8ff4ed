// The simulated boxes' side of the link protocol: from one received frame to the frames the boxes send back.
//
// Pure logic, no capture: main.cpp feeds it every frame captured on the lan interface and sends
// what it returns. Frames that are not for the boxes (wrong EtherType, answers, frames from one of
// our own boxes, too short for the header, addressed to another MAC) get no reply. A box takes a
// frame addressed to the broadcast address or to its own MAC. Only discovery frames (type 1,
// subtype 1) are answered: a search gets each box's answer, a closing frame (FLAG_FINAL) each box's
// confirmation (flags 0xC0, no payload), both with the request's sequence and addressed to the
// request's source. The behaviours of box_file.h change that per box.
#pragma once

#include <cstddef>
#include <string>
#include <vector>

#include "platform/core/types.h"
#include "tools/devicesim/box_file.h"

namespace devicesim {

enum class ReceivedKind {
    Search,   // type 1 subtype 1 without FLAG_FINAL
    Closing,  // type 1 subtype 1 with FLAG_FINAL
    Other,    // a frame of the protocol that the boxes do not answer
    Ignored,  // not for the boxes at all; see the note
};

struct Received {
    ReceivedKind kind = ReceivedKind::Ignored;
    std::string summary;  // for the log: "src=... dst=... type=1 sub=1 flags=0x40 cmd=0 seq=2 frag=14" or why ignored
};

struct Reply {
    std::vector<BYTE> bytes;  // the whole frame as it goes on the wire
    const Box* box = nullptr;
    bool confirmation = false;  // a confirmation of a closing frame rather than an answer
};

class Simulator {
public:
    explicit Simulator(std::vector<Box> boxes);

    // What the boxes send for one received frame, in box order (a box that answers twice has both
    // frames next to each other). *received describes the frame for the log.
    std::vector<Reply> Receive(const BYTE* data, std::size_t length, Received* received) const;

    const std::vector<Box>& Boxes() const { return m_boxes; }

private:
    bool IsOwnMac(const BYTE mac[6]) const;

    std::vector<Box> m_boxes;
};

// "kind=answer box=NAME src=... dst=... flags=0x80 seq=1 frag=24 bytes=60" for the log.
std::string DescribeReply(const Reply& reply);

}  // namespace devicesim
