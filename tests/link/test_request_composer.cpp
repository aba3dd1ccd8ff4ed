// Request composition, the request-code table, name lookups and the pending register.
#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <string>

#include "link/cipher.h"
#include "link/frame.h"
#include "link/link_context.h"
#include "link/request_composer.h"

namespace {

// Each case gets a context with every byte set to zero, so entry_count starts at 0 and the first
// request lands in entries[0].
std::unique_ptr<LinkContext> ZeroContext() {
    auto context = std::make_unique<LinkContext>();
    std::memset(context.get(), 0, sizeof(LinkContext));
    return context;
}

TEST(ComposeRequestTest, SearchAndDirectedTexts) {
    struct Case {
        BYTE subtype;
        const char* text;
        // The total is the text length plus 10: "CC01" has 4 characters and gives 14, and
        // "mode=wizard&" has 12 and gives 22.
        std::int32_t total;
    } const cases[] = {{SUB_SEARCH, "CC01", 14}, {SUB_DIRECT, "mode=wizard&", 22}};
    for (const Case& c : cases) {
        auto context = ZeroContext();
        RequestEntry& entry = context->entries[0];
        entry.sent_offset = 99;  // leftovers of an earlier request are cleared
        entry.payload_file[0] = 'x';
        ASSERT_TRUE(ComposeRequest(*context, c.subtype, c.text));
        EXPECT_EQ(context->entry_count, 1);
        EXPECT_EQ(entry.msg_type, MSG_DISCOVERY);
        EXPECT_EQ(entry.msg_subtype, c.subtype);
        EXPECT_EQ(entry.flags, 0);
        EXPECT_EQ(entry.command, 0);
        EXPECT_EQ(entry.last_sent_sequence, 0);
        EXPECT_EQ(entry.total_length, c.total);
        EXPECT_EQ(entry.sent_offset, 0);
        EXPECT_EQ(entry.payload_file[0], 0);
        // Deciphering exactly total_length payload bytes gives the text back, so the stored length
        // covers the whole enciphered text.
        EXPECT_EQ(DecipherBytes(std::span<const BYTE>(entry.payload_bytes, entry.total_length)), c.text);
    }
}

TEST(ComposeRequestTest, RefusesAFullQueueAndOversizedText) {
    auto context = ZeroContext();
    // Fill every slot. The next request is refused and leaves entry_count unchanged.
    for (int i = 0; i < LINK_MAX_ENTRIES; ++i) ASSERT_TRUE(ComposeRequest(*context, SUB_SEARCH, "CC01"));
    EXPECT_FALSE(ComposeRequest(*context, SUB_SEARCH, "CC01"));
    EXPECT_EQ(context->entry_count, LINK_MAX_ENTRIES);

    context = ZeroContext();
    EXPECT_TRUE(ComposeRequest(*context, SUB_DIRECT, std::string(1013, 'a')));  // 1023 bytes and the NUL
    // With 1014 characters the payload is 1024 bytes plus the NUL, one past the largest accepted.
    // The refused call leaves the single earlier entry in place.
    EXPECT_FALSE(ComposeRequest(*context, SUB_DIRECT, std::string(1014, 'a')));
    EXPECT_EQ(context->entry_count, 1);
}

TEST(RequestCodeTest, NamesForCode) {
    struct Case {
        int code;
        const char* section;  // nullptr: no names
        const char* item;
    } const cases[] = {
        {1, "sysinfo", "lan"},      {7, "sysinfo", "apsearch"},  {12, "sysinfo", "stauts"},
        {15, "netconf", "lan"},     {16, "sysconf", "sysname"},  {17, "netconf", "mode"},
        {21, "netconf", "wds"},     {23, "sysconf", "time"},     {0, nullptr, nullptr},
        {13, nullptr, nullptr},     {14, nullptr, nullptr},      {24, nullptr, nullptr},
        {28, nullptr, nullptr},     {255, nullptr, nullptr},     {-1, nullptr, nullptr},
    };
    // Codes 13 and 14 fall in a gap of the table, 0 and 24 lie outside the named range, and 28,
    // 255 and -1 also return no names.
    for (const Case& c : cases) {
        const auto names = NamesForCode(c.code);
        if (c.section == nullptr) {
            EXPECT_FALSE(names.has_value()) << c.code;
            continue;
        }
        ASSERT_TRUE(names.has_value()) << c.code;
        EXPECT_STREQ(names->section, c.section);
        EXPECT_STREQ(names->item, c.item);
    }
}

// Names must match in full and with the same case: a prefix, an extra trailing character or a
// capital letter fails. "sysinfo/stauts" fails here even though code 12 gives those names.
TEST(RequestCodeTest, IndexesForNamesMatchWholeNamesOnly) {
    struct Case {
        const char* section;
        const char* item;
        int section_index;  // -1: lookup fails
        int item_index;
    } const cases[] = {
        {"linkstatus", "wan", 3, 24},     {"sysinfo", "lan", 0, 0},
        {"netconf", "wireless", 2, 1},    {"sysconf", "wireless_mode", 1, 9},
        {"sysinfo", "change_lansubnet", 0, 33},
        {"sysinfo", "stauts", -1, -1},    {"sysinfo", "wireles", -1, -1},
        {"sysinfo", "wireless_", -1, -1}, {"Sysinfo", "lan", -1, -1},
        {"sys", "lan", -1, -1},           {"", "", -1, -1},
    };
    for (const Case& c : cases) {
        const auto indexes = IndexesForNames(c.section, c.item);
        // Tags any failure with the pair being looked up, since the expectations inside the loop
        // carry no message.
        SCOPED_TRACE(std::string(c.section) + "/" + c.item);
        if (c.section_index < 0) {
            EXPECT_FALSE(indexes.has_value());
            continue;
        }
        ASSERT_TRUE(indexes.has_value());
        EXPECT_EQ(indexes->section, c.section_index);
        EXPECT_EQ(indexes->item, c.item_index);
    }
}

// PendingRegister is global, so every mark is set to 1 first. Only a mark that ClearPending
// touches can then read 0.
TEST(PendingRegisterTest, ClearPendingTouchesOnlyKnownPairs) {
    for (auto& row : PendingRegister)
        for (auto& mark : row) mark = 1;
    // An unknown section, or an item that has no index under that section, leaves every mark at 1.
    ClearPending("bogus", "wan");
    ClearPending("linkstatus", "stauts");
    for (const auto& row : PendingRegister)
        for (auto mark : row) EXPECT_EQ(mark, 1);

    // "linkstatus/wan" resolves to section 3 and item 24. Only that mark is cleared, and its
    // neighbours in the same row and column keep 1.
    ClearPending("linkstatus", "wan");
    EXPECT_EQ(PendingRegister[3][24], 0);
    EXPECT_EQ(PendingRegister[3][23], 1);
    EXPECT_EQ(PendingRegister[2][24], 1);

    // Zeroes every mark, which also leaves the global register clear for any later test.
    ClearPendingRegister();
    for (const auto& row : PendingRegister)
        for (auto mark : row) EXPECT_EQ(mark, 0);
}

}  // namespace
