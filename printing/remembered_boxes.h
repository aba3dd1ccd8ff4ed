// The boxes behind the queues the wizard added: for each queue, the MAC address of the box whose
// printer it prints to, the device URI the wizard gave it, and who that printer said it was when the
// queue was made (its printer-uuid and make and model), so that a box met elsewhere later can be
// proven to be the same before its queue moves (printing/queue_repair.h). Kept in the wizard's own
// state, in the file "remembered_boxes" under the state root (platform/os/paths.h), one queue a line:
//
//   # comment lines start with '#'
//   02:4c:10:00:00:02<TAB>Colour_Inkjet<TAB>ipp://192.168.0.20:6310/printers/Colour%20Inkjet<TAB>urn:uuid:...<TAB>Inkwell Photo 9
//
//   MAC     six two-digit hex bytes joined by ':' (either case; written lower case)
//   QUEUE   1 to 127 bytes of printable ASCII without blank, '/', '\\', '?', '\'', '"' or '#'
//           (the names QueueNameFor makes), unique in the file (case ignored, as CUPS does)
//   DEVICE  "ipp://", then 1 to 1023 bytes of printable ASCII without blank
//   UUID    the printer's printer-uuid: 0 to 127 bytes of printable ASCII without blank
//   MODEL   its printer-make-and-model: 0 to 127 bytes of UTF-8 without control characters
//
// The last two fields came later: a line of three fields, as earlier versions wrote, is read with
// both empty. A line of any other number of fields is damaged.
//
// The file is ours, but it may be damaged (a crash, a disk, a hand): it is read line by line and
// a line that is not exactly such an entry is dropped, never trusted in part; a later line for a
// queue already seen is dropped too. At most REMEMBERED_BOXES_MAX entries are read. Writing
// replaces the whole file through a temporary file of a unique name and a rename, owner-only (0600);
// a temporary file that a crashed writer left is removed by the next change.
//
// Threads and processes: any. The wizard, --add and --discover may change the file at once: every
// change (UpdateRememberedBoxes) reads, edits and writes it under an exclusive lock (flock on
// "remembered_boxes.lock" beside it), so no change is lost to another.
#pragma once

#include <array>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/core/types.h"

inline constexpr std::size_t REMEMBERED_BOXES_MAX = 1000;
inline constexpr std::size_t REMEMBERED_LINE_MAX = 1500;
inline constexpr const char* REMEMBERED_BOXES_FILE = "remembered_boxes";

using MacAddress = std::array<BYTE, 6>;

struct RememberedBox {
    MacAddress mac{};
    std::string queue;
    std::string device_uri;
    std::string printer_uuid;    // "" when the printer gave none (or the entry is older)
    std::string make_and_model;  // likewise

    bool operator==(const RememberedBox&) const = default;
};

// "aa:bb:cc:dd:ee:ff" (':' or '-' between the bytes, either case); false for anything else.
bool ParseMacText(std::string_view text, MacAddress* mac);
std::string MacText(const MacAddress& mac);

std::vector<RememberedBox> ParseRememberedBoxes(std::string_view text);
std::string FormatRememberedBoxes(const std::vector<RememberedBox>& boxes);

// The state root's file: its entries (none when it is missing or unreadable), and the whole list
// written back (false when it could not be written). A write alone may undo another process's
// change made since the read: changes go through UpdateRememberedBoxes.
std::vector<RememberedBox> ReadRememberedBoxes();
bool WriteRememberedBoxes(const std::vector<RememberedBox>& boxes);

// Reads the file, lets `edit` change the entries and writes them back, all under the file's lock
// (waiting for another writer to finish). `edit` returns false to leave the file as it is. False
// when the lock or the write failed.
bool UpdateRememberedBoxes(const std::function<bool(std::vector<RememberedBox>&)>& edit);

// The entry of `box.queue` replaced (or added) with `box`, in the file.
bool RememberBox(const RememberedBox& box);
