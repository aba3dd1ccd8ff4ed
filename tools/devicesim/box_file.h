// Box files: the simulated boxes one devicesim process answers for, and how each one behaves.
//
// Format (UTF-8 text, one setting a line):
//
//   # Lines starting with "#" or ";" are comments; blank lines are ignored.
//   [box office]                     starts a box; the name after "box" is optional, used in the log
//   mac = 02:4c:10:00:00:01          required: six hex bytes with ":" or "-"; unique in the file
//   behaviour = normal               optional (default normal), one of the behaviours below
//   auth = yes                       optional: yes sets FLAG_AUTH on the box's answers
//   count = 100                      optional (1 to 4096): the block stands for that many boxes;
//                                    box i (1..count) has the MAC plus i-1 (carried through the
//                                    last three bytes) and "{n}" in its name and answer replaced by i
//   answer.product = Lumiro N300     one key/value pair of the answer text, in file order; the text
//   answer.cups_port = 631           is the pairs joined by "&", with each space in a value sent as "+"
//   text = product=X&cups_port=631   the whole answer text as it is sent (before the cipher), in
//                                    place of answer.* lines; may be empty (an answer without pairs)
//
// Spaces around "=" and at the ends of a line are dropped. The answer text may be at most 1014
// bytes, so that it fits one frame once enciphered. At most 4096 boxes in a file.
//
// Behaviours (what the box does with a search frame, type 1 subtype 1, and with the closing frame,
// the same with FLAG_FINAL):
//   normal              answers each search; confirms each closing frame (flags 0xC0)
//   silent              never sends anything
//   never-confirm       answers searches, never confirms a closing frame
//   answer-twice        sends each answer twice
//   answer-to-broadcast answers to FF:FF:FF:FF:FF:FF instead of the searching adapter's MAC
//   more-first          sets FLAG_MORE on its answers to a search with sequence 1
//   previous-sequence   every answer and confirmation carries the request's sequence minus 1
//   malformed-short     its answers are cut to 24 bytes, inside the header (no sequence field)
//   malformed-oversized-fragment-length
//                       its answers claim fragment_length 65535 while carrying the real payload
//   malformed-bad-cipher its answers' lead-in bytes are damaged, so the text deciphers to garbage
//   forge-config        a hostile peer: answers each search with a configuration answer (type 3,
//                       flags 0x80) carrying its text, e.g. text = tmenu=sysinfo&smenu=lanwan_samesubnet&ip_addr=6.6.6.6
//   forge-list-flood    a hostile peer: answers each search with 64 raw list answers (type 6, flags
//                       0x84, command 5), 1024 bytes each, its text repeated
//   forge-final         a hostile peer: answers each search with a confirmation (flags 0xC0), as if
//                       the search were the closing frame
// Malformed and forging boxes confirm closing frames normally.
#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/core/types.h"

namespace devicesim {

enum class Behaviour {
    Normal,
    Silent,
    NeverConfirm,
    AnswerTwice,
    AnswerToBroadcast,
    MoreFirst,
    PreviousSequence,
    MalformedShort,
    MalformedOversizedFragmentLength,
    MalformedBadCipher,
    ForgeConfig,
    ForgeListFlood,
    ForgeFinal,
};

inline constexpr std::size_t MAX_ANSWER_TEXT = 1014;  // 1024 payload bytes less the cipher's lead-in
inline constexpr std::size_t MAX_BOXES = 4096;

struct Box {
    std::string name;
    BYTE mac[6] = {};
    Behaviour behaviour = Behaviour::Normal;
    bool auth = false;
    std::string answer_text;  // before the cipher
};

struct BoxFileResult {
    std::vector<Box> boxes;
    std::string error;  // "line 7: unknown behaviour 'loud'"; empty on success
};

BoxFileResult ParseBoxFile(std::string_view text);
// Reads and parses a file (at most 1 MiB).
BoxFileResult LoadBoxFile(const std::string& path);

const char* BehaviourName(Behaviour behaviour);
std::optional<Behaviour> BehaviourFromName(std::string_view name);

// "02:4c:10:00:00:01" (or with "-") into six bytes.
bool ParseMac(std::string_view text, BYTE mac[6]);
std::string MacText(const BYTE mac[6]);

}  // namespace devicesim
