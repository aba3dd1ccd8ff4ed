// The embedded resource table: lookups by type and id, the data each type holds, strings, misses.
#include <gtest/gtest.h>

#include <cstring>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "res/resource_table.h"

namespace {

// Reads a fixture file whole, in binary, from the directory named by the LUMIRO_RES_FIXTURES
// macro. If the file cannot be opened, the stream yields nothing and the vector comes back empty,
// so a missing fixture shows up as a byte mismatch rather than a crash.
std::vector<unsigned char> FixtureBytes(const char* name) {
    std::ifstream in(std::string(LUMIRO_RES_FIXTURES) + "/" + name, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// Runs the same find, load, lock and size sequence a caller of the resource table uses. A miss
// returns an empty vector, so a table-driven comparison reports it as a mismatch instead of
// dereferencing null.
std::vector<unsigned char> ResourceBytes(LPCWSTR name, LPCWSTR type) {
    HRSRC found = FindResourceW(nullptr, name, type);
    if (found == nullptr) return {};
    auto* data = static_cast<const unsigned char*>(LockResource(LoadResource(nullptr, found)));
    return {data, data + SizeofResource(nullptr, found)};
}

TEST(ResourceTableTest, ServesEachKindByTypeAndId) {
    const auto gif = FixtureBytes("dot.gif");
    const auto dialog = FixtureBytes("sample.dlg");
    const auto bmp = FixtureBytes("tiny.bmp");
    // A .bmp file opens with a 14-byte file header. The table serves only what follows it, so the
    // expected bytes skip those 14.
    const std::vector<unsigned char> dib(bmp.begin() + 14, bmp.end());
    struct Case {
        const char* what;
        LPCWSTR name;
        LPCWSTR type;
        // This binds to vectors declared earlier in the test, which outlive the case array.
        const std::vector<unsigned char>& expected;
    } cases[] = {
        {"bitmap without its file header", MAKEINTRESOURCEW(210), RT_BITMAP, dib},
        {"custom type by name", MAKEINTRESOURCEW(135), L"GIF", gif},
        {"type names ignore case", MAKEINTRESOURCEW(135), L"gif", gif},
        {"named resource", L"Logo", L"GIF", gif},
        {"numbered id written as #", L"#135", L"GIF", gif},
        {"dialog text unchanged", MAKEINTRESOURCEW(7), RT_DIALOG, dialog},
        {"raw data", MAKEINTRESOURCEW(9), RT_RCDATA, dialog},
    };
    for (const Case& c : cases) {
        // Streaming c.what names the failing case in the test output.
        EXPECT_EQ(ResourceBytes(c.name, c.type), c.expected) << c.what;
    }
    // The packed bitmap starts with its 40-byte info header.
    ASSERT_GE(dib.size(), 4u);
    // dib[0] is the low byte of the little-endian size field that opens the info header.
    EXPECT_EQ(dib[0], 40);
}

TEST(ResourceTableTest, MissesAndBadHandlesGiveNull) {
    EXPECT_EQ(FindResourceW(nullptr, MAKEINTRESOURCEW(210), L"GIF"), nullptr);      // wrong type
    EXPECT_EQ(FindResourceW(nullptr, MAKEINTRESOURCEW(211), RT_BITMAP), nullptr);   // unknown id
    // A null name never matches anything.
    EXPECT_EQ(FindResourceW(nullptr, nullptr, RT_BITMAP), nullptr);
    // A "#" with no digits after it is not taken as a numbered id.
    EXPECT_EQ(FindResourceW(nullptr, L"#", L"GIF"), nullptr);
    // 99999 is beyond the 16-bit id range (65535), and the lookup finds nothing.
    EXPECT_EQ(FindResourceW(nullptr, L"#99999", L"GIF"), nullptr);
    // Id 135 exists only as a GIF, so the type must match as well as the id.
    EXPECT_EQ(FindResourceW(nullptr, MAKEINTRESOURCEW(135), RT_BITMAP), nullptr);
    EXPECT_EQ(LoadResource(nullptr, nullptr), nullptr);
    int not_a_resource = 0;
    // The handle points at an ordinary int that the table never gave out. Load gives null and the
    // size gives 0.
    EXPECT_EQ(LoadResource(nullptr, reinterpret_cast<HRSRC>(&not_a_resource)), nullptr);
    EXPECT_EQ(SizeofResource(nullptr, reinterpret_cast<HRSRC>(&not_a_resource)), 0u);
}

TEST(ResourceTableTest, IconFileBecomesGroupAndImages) {
    const auto group = ResourceBytes(MAKEINTRESOURCEW(128), RT_GROUP_ICON);
    const auto file = FixtureBytes("two_images.ico");
    // A group is a 6-byte header plus 14 bytes per entry, while the file's directory entries take
    // 16 bytes each. For two images that is 6 + 2 × 14 = 34 bytes.
    ASSERT_EQ(group.size(), 6u + 2 * 14u);
    EXPECT_EQ(group[4], 2);  // count
    for (int i = 0; i < 2; ++i) {
        const unsigned char* entry = group.data() + 6 + 14 * i;
        const unsigned char* file_entry = file.data() + 6 + 16 * i;
        // The first 12 bytes of each entry match the file. The group then holds a 2-byte image id
        // where the file holds a 4-byte offset.
        EXPECT_EQ(std::memcmp(entry, file_entry, 12), 0) << "entry " << i;
        // The image id is read little-endian from the entry's last two bytes.
        const WORD image_id = static_cast<WORD>(entry[12] | (entry[13] << 8));
        uint32_t size = 0, offset = 0;
        std::memcpy(&size, file_entry + 8, 4);
        std::memcpy(&offset, file_entry + 12, 4);
        // Each image resource must equal the file's bytes at that entry's offset and size.
        const std::vector<unsigned char> expected(file.begin() + offset, file.begin() + offset + size);
        EXPECT_EQ(ResourceBytes(MAKEINTRESOURCEW(image_id), RT_ICON), expected) << "image " << i;
    }
}

TEST(ResourceTableTest, LoadStringCopiesCutsAndPoints) {
    const std::wstring korean = L"Windows 소켓을 초기화하지 못했습니다.";
    const std::wstring escaped = L"quote \" backslash \\ line\nfeed";
    const int korean_len = static_cast<int>(korean.size());
    WCHAR buffer[64];
    // The count returned excludes the terminator.
    EXPECT_EQ(LoadStringW(nullptr, 103, buffer, 64), korean_len);
    EXPECT_EQ(buffer, korean);
    EXPECT_EQ(LoadStringW(nullptr, 104, buffer, 64), static_cast<int>(escaped.size()));
    EXPECT_EQ(buffer, escaped);

    WCHAR small[8];
    // With 8 slots, 7 characters fit plus the terminator, which leaves "Windows".
    EXPECT_EQ(LoadStringW(nullptr, 103, small, 8), 7);
    EXPECT_STREQ(small, L"Windows");
    WCHAR one[1] = {L'x'};
    // A single slot has room only for the terminator, so the call returns 0 and writes 0 there.
    EXPECT_EQ(LoadStringW(nullptr, 103, one, 1), 0);
    EXPECT_EQ(one[0], 0);

    const WCHAR* direct = nullptr;
    // With a size of 0, the call stores a pointer to the string itself into the buffer and returns
    // the full length. The string is read there up to its terminator.
    EXPECT_EQ(LoadStringW(nullptr, 103, reinterpret_cast<LPWSTR>(&direct), 0), korean_len);
    EXPECT_EQ(std::wstring(direct), korean);

    buffer[0] = L'x';
    // For id 106 the call returns 0 and still clears the first slot.
    EXPECT_EQ(LoadStringW(nullptr, 106, buffer, 64), 0);
    EXPECT_EQ(buffer[0], 0);
    EXPECT_EQ(LoadStringW(nullptr, 105, buffer, 64), 0);
    // A null buffer gives 0.
    EXPECT_EQ(LoadStringW(nullptr, 103, nullptr, 64), 0);
}

}  // namespace
