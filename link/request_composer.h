// The link vocabulary: composing request entries, request codes, section and item names, the pending register.
#pragma once

#include <cstdint>
#include <optional>
#include <string_view>

#include "platform/core/types.h"

struct LinkContext;

inline constexpr char REQUEST_SEARCH_TEXT[] = "CC01";          // broadcast search (SUB_SEARCH)
inline constexpr char REQUEST_MODE_WIZARD_TEXT[] = "mode=wizard&";  // directed text command (SUB_DIRECT)

inline constexpr int SECTION_COUNT = 4;
inline constexpr int ITEM_COUNT = 34;

// Marks of configuration requests whose answer is outstanding, by section index and item index.
extern std::int32_t PendingRegister[SECTION_COUNT][ITEM_COUNT];

struct CodeNames {
    const char* section;
    const char* item;
};

struct NameIndexes {
    int section;
    int item;
};

// Composes a msg_type 1 request from a text into the context's next entry (entries[entry_count]):
// the entry is zeroed, the text enciphered into payload_bytes with total_length = its length + 10,
// and entry_count grows by one. Fails, changing nothing, when the queue is full or the enciphered
// text (and its NUL) does not fit payload_bytes.
bool ComposeRequest(LinkContext& context, BYTE msg_subtype, std::string_view text);

// Section and item of a request code; codes 13, 14, 0 and above 23 (and negative ones) name nothing.
std::optional<CodeNames> NamesForCode(int code);
// Whole-name, case-sensitive lookup; fails when either name is not in its list.
std::optional<NameIndexes> IndexesForNames(std::string_view section, std::string_view item);
// Clears the pair's mark when both names are known; unknown names change nothing.
void ClearPending(std::string_view section, std::string_view item);
// Clears every mark (a completed exchange).
void ClearPendingRegister();
