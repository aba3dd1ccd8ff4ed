// AnswerSink: what the exchange engine hands each accepted answer to, and the request it waits on.
#pragma once

#include "link/frame.h"
#include "platform/core/types.h"

struct RequestEntry;

// The engine's one way out for what it hears. The engine never keeps an answer itself: whoever
// runs an exchange gives it a sink, which decides what an answer changes (the reply parser fills
// a DeviceTable). Ownership: owned by whoever runs the exchange; the engine only borrows it for the
// length of one RunExchange. Threading: called on the thread that runs the exchange, and only there.
class AnswerSink {
public:
    virtual ~AnswerSink() = default;

    // The request the exchange waits on, from before its first frame until the exchange returns;
    // device_mac is the device a request of ours to one device is addressed to.
    virtual void BeginRequest(const RequestEntry& entry, const BYTE device_mac[FRAME_MAC_LENGTH]) = 0;
    virtual void EndRequest() = 0;
    // An answer that passed CheckAnswer, in the order it was heard.
    virtual void DispatchAnswer(const AnswerFrame& answer) = 0;
};
