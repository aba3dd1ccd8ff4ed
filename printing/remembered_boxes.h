// The boxes behind the queues the wizard added: for each queue, the MAC address of the box whose
// printer it prints to and the device URI the wizard gave it. Kept in the wizard's own state, in
// the file "remembered_boxes" under the state root (platform/os/paths.h), one queue a line:
//
//   # comment lines start with '#'
//   02:4c:10:00:00:02<TAB>Colour_Inkjet<TAB>ipp://192.168.0.20:6310/printers/Colour%20Inkjet
//
//   MAC     six two-digit hex bytes joined by ':' (either case; written lower case)
//   QUEUE   1 to 127 bytes of printable ASCII without blank, '/', '\\', '?', '\'', '"' or '#'
//           (the names QueueNameFor makes), unique in the file (case ignored, as CUPS does)
//   DEVICE  "ipp://", then 1 to 1023 bytes of printable ASCII without blank
//
// The file is ours, but it may be damaged (a crash, a disk, a hand): it is read line by line and
// a line that is not exactly such an entry is dropped, never trusted in part; a later line for a
// queue already seen is dropped too. At most REMEMBERED_BOXES_MAX entries are read. Writing
// replaces the whole file through a temporary file and a rename, owner-only (0600).
//
// Threads: any; the file is read and written whole on each call. Two processes (the wizard and
// --discover) may write it one after the other; the last whole write wins.
#pragma once

#include <array>
#include <string>
#include <string_view>
#include <vector>

#include "platform/core/types.h"

inline constexpr std::size_t REMEMBERED_BOXES_MAX = 1000;
inline constexpr std::size_t REMEMBERED_LINE_MAX = 1200;
inline constexpr const char* REMEMBERED_BOXES_FILE = "remembered_boxes";

using MacAddress = std::array<BYTE, 6>;

struct RememberedBox {
    MacAddress mac{};
    std::string queue;
    std::string device_uri;

    bool operator==(const RememberedBox&) const = default;
};

// "aa:bb:cc:dd:ee:ff" (':' or '-' between the bytes, either case); false for anything else.
bool ParseMacText(std::string_view text, MacAddress* mac);
std::string MacText(const MacAddress& mac);

std::vector<RememberedBox> ParseRememberedBoxes(std::string_view text);
std::string FormatRememberedBoxes(const std::vector<RememberedBox>& boxes);

// The state root's file: its entries (none when it is missing or unreadable), and the whole list
// written back (false when it could not be written).
std::vector<RememberedBox> ReadRememberedBoxes();
bool WriteRememberedBoxes(const std::vector<RememberedBox>& boxes);

// The entry of `queue` replaced (or added) with this box and device, in the file.
bool RememberBox(const MacAddress& mac, const std::string& queue, const std::string& device_uri);
