// Short texts for the link trace: a MAC address, a fixed-width text field of a record.
#pragma once

#include <cstddef>
#include <cstdio>
#include <string>

#include "link/frame.h"
#include "link/text_field.h"
#include "platform/core/types.h"

// "02:4c:10:00:00:01".
inline std::string TraceMac(const BYTE mac[FRAME_MAC_LENGTH]) {
    char text[3 * FRAME_MAC_LENGTH] = {};
    std::snprintf(text, sizeof text, "%02x:%02x:%02x:%02x:%02x:%02x", mac[0], mac[1], mac[2], mac[3], mac[4], mac[5]);
    return text;
}

// A field's text up to its NUL, never past its width; the trace itself escapes what it holds.
template <std::size_t N>
std::string TraceField(const char (&field)[N]) {
    return std::string(TextFieldView(field));
}
