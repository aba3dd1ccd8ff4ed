// The wizard's resource set as the program embeds it: every id the pages load, with the type,
// size and content they rely on (bitmap sizes and depth, icon sizes, GIF screens, frames and
// delays read back with giflib's decoder, dialog templates with their controls, the strings).
#include <gtest/gtest.h>
#include <gif_lib.h>

#include <cstdint>
#include <cstring>
#include <set>
#include <string>
#include <vector>

#include "platform/controls/control_types.h"
#include "platform/core/window_styles.h"
#include "res/dialog_resource.h"
#include "res/resource_table.h"

namespace {

using Bytes = std::vector<std::uint8_t>;

Bytes ResourceBytes(int id, LPCWSTR type) {
    HRSRC found = FindResourceW(nullptr, MAKEINTRESOURCEW(id), type);
    if (found == nullptr) return {};
    auto* data = static_cast<const std::uint8_t*>(LockResource(LoadResource(nullptr, found)));
    return {data, data + SizeofResource(nullptr, found)};
}

std::uint32_t Le16(const Bytes& b, size_t at) { return b[at] | (b[at + 1] << 8); }
std::int32_t Le32(const Bytes& b, size_t at) {
    return static_cast<std::int32_t>(Le16(b, at) | (Le16(b, at + 2) << 16));
}

// ---- bitmaps ---------------------------------------------------------------------------------

// A packed 24-bit DIB as the resource table serves it: the info header, then rows bottom first.
struct Dib {
    int width = 0, height = 0, bits = 0;
    Bytes data;
    // 0x00RRGGBB of pixel (x, y), y counted from the top.
    std::uint32_t At(int x, int y) const {
        const size_t stride = (static_cast<size_t>(width) * 3 + 3) & ~size_t{3};
        const size_t at = 40 + static_cast<size_t>(height - 1 - y) * stride + static_cast<size_t>(x) * 3;
        return (static_cast<std::uint32_t>(data[at + 2]) << 16) | (data[at + 1] << 8) | data[at];
    }
};

::testing::AssertionResult ReadDib(int id, Dib* dib) {
    dib->data = ResourceBytes(id, RT_BITMAP);
    const Bytes& b = dib->data;
    if (b.size() < 40 || Le32(b, 0) != 40) return ::testing::AssertionFailure() << "no BITMAPINFOHEADER";
    dib->width = Le32(b, 4);
    dib->height = Le32(b, 8);
    dib->bits = static_cast<int>(Le16(b, 14));
    if (Le16(b, 12) != 1 || Le32(b, 16) != 0) return ::testing::AssertionFailure() << "not one plane of BI_RGB";
    const size_t stride = (static_cast<size_t>(dib->width) * 3 + 3) & ~size_t{3};
    if (dib->width <= 0 || dib->height <= 0 || b.size() < 40 + stride * static_cast<size_t>(dib->height))
        return ::testing::AssertionFailure() << "the pixels are cut short";
    return ::testing::AssertionSuccess();
}

constexpr std::uint32_t BODY = 0xF1F1F1;  // the pages' static texts are drawn on RGB(241,241,241)
constexpr std::uint32_t BAND = 0xE0E0E0;  // the searching popup fills its title lines with RGB(224,224,224)
constexpr std::uint32_t MASK = 0xFFFFFF;  // the title-button strips' mask colour

TEST(WizardResourcesTest, BitmapsHaveTheirSizeAndDepth) {
    const struct {
        int id, width, height;
    } cases[] = {
        {209, 527, 347}, {210, 527, 347}, {233, 527, 347},  // page backgrounds
        {211, 24, 12},   {212, 24, 12},                     // two 12 x 12 title-button images each
        {231, 390, 33},                                     // the test-print bar
    };
    for (const auto& c : cases) {
        Dib dib;
        ASSERT_TRUE(ReadDib(c.id, &dib)) << "bitmap " << c.id;
        EXPECT_EQ(dib.width, c.width) << "bitmap " << c.id;
        EXPECT_EQ(dib.height, c.height) << "bitmap " << c.id;
        EXPECT_EQ(dib.bits, 24) << "bitmap " << c.id;
    }
}

// Every pixel of a rectangle (right and bottom excluded) has one colour, or (any_other) not all
// of them have it.
struct AreaCase {
    const char* what;
    int id;
    int left, top, right, bottom;
    std::uint32_t colour;
    bool plain;
};

TEST(WizardResourcesTest, BackgroundsLeavePlainWhatThePagesDrawOver) {
    const AreaCase cases[] = {
        // The pages draw the strips at (491,10) and (506,10); the start-up page only the close one.
        {"minimise spot of the common page", 210, 491, 10, 503, 22, BAND, true},
        {"close spot of the common page", 210, 506, 10, 518, 22, BAND, true},
        {"close spot of the start-up page", 209, 506, 10, 518, 22, BAND, true},
        {"minimise spot of the start-up page", 209, 491, 10, 503, 22, BAND, true},
        // The searching popup paints its title lines (16,11)-(343,24) and (16,29)-(343,42) with
        // the band's colour; any other colour there would show as a box.
        {"searching title line 1", 210, 16, 11, 343, 24, BAND, true},
        {"searching title line 2", 210, 16, 29, 343, 42, BAND, true},
        // Static texts fill their rectangles with the body colour.
        {"searching explanation lines", 210, 16, 187, 510, 236, BODY, true},
        {"start-up version label", 209, 462, 61, 516, 74, BODY, true},
        {"start-up status line", 209, 5, 294, 522, 307, BODY, true},
        // The update page never draws the strips, so its background carries the buttons.
        {"update page minimise button", 233, 491, 10, 503, 22, BAND, false},
        {"update page close button", 233, 506, 10, 518, 22, BAND, false},
    };
    for (const AreaCase& c : cases) {
        Dib dib;
        ASSERT_TRUE(ReadDib(c.id, &dib)) << c.what;
        int differing = 0;
        for (int y = c.top; y < c.bottom; ++y)
            for (int x = c.left; x < c.right; ++x) differing += dib.At(x, y) != c.colour;
        if (c.plain) {
            EXPECT_EQ(differing, 0) << c.what;
        } else {
            EXPECT_GT(differing, 0) << c.what;
        }
    }
}

TEST(WizardResourcesTest, TitleButtonStripsAreMaskedNormalThenHovered) {
    for (int id : {211, 212}) {
        Dib dib;
        ASSERT_TRUE(ReadDib(id, &dib)) << id;
        int changed = 0;
        for (int cell = 0; cell < 2; ++cell) {
            const int x0 = cell * 12;
            int drawn = 0;
            for (int y = 0; y < 12; ++y)
                for (int x = 0; x < 12; ++x) drawn += dib.At(x0 + x, y) != MASK;
            EXPECT_GT(drawn, 0) << id << " cell " << cell << " is empty";
            // Outside the hovered square's rounded corner the image list must see the mask.
            EXPECT_EQ(dib.At(x0, 0), MASK) << id << " cell " << cell;
            EXPECT_EQ(dib.At(x0 + 11, 11), MASK) << id << " cell " << cell;
        }
        for (int y = 0; y < 12; ++y)
            for (int x = 0; x < 12; ++x) changed += dib.At(x, y) != dib.At(12 + x, y);
        EXPECT_GT(changed, 0) << id << ": the hovered image is the normal one";
    }
}

// ---- icons -----------------------------------------------------------------------------------

TEST(WizardResourcesTest, IconGroupsHoldTheirSizesAs32BitImages) {
    const struct {
        int id;
        std::set<int> sizes;
    } cases[] = {
        {128, {16, 32, 48}},  // the program: small and large icon, and one size up
        {213, {32}},          // the device list draws these at 32 x 32
        {214, {32}},
    };
    for (const auto& c : cases) {
        const Bytes group = ResourceBytes(c.id, RT_GROUP_ICON);
        ASSERT_GE(group.size(), 6u) << c.id;
        const size_t count = Le16(group, 4);
        ASSERT_EQ(group.size(), 6 + 14 * count) << c.id;
        std::set<int> sizes;
        for (size_t i = 0; i < count; ++i) {
            const size_t at = 6 + 14 * i;
            const int size = group[at] == 0 ? 256 : group[at];
            EXPECT_EQ(group[at + 1], group[at]) << c.id << ": square";
            sizes.insert(size);
            const Bytes image = ResourceBytes(static_cast<int>(Le16(group, at + 12)), RT_ICON);
            ASSERT_GE(image.size(), 40u) << c.id << " image " << i;
            EXPECT_EQ(Le32(image, 4), size) << c.id;
            EXPECT_EQ(Le32(image, 8), 2 * size) << c.id << ": colour rows and mask";
            EXPECT_EQ(Le16(image, 14), 32u) << c.id;
            EXPECT_EQ(image.size(), 40u + 4u * size * size + ((size + 31) / 32) * 4u * size) << c.id;
        }
        EXPECT_EQ(sizes, c.sizes) << c.id;
    }
}

// ---- GIF pictures ----------------------------------------------------------------------------

struct GifReader {
    const Bytes* bytes;
    size_t at = 0;
};

int ReadGifBytes(GifFileType* gif, GifByteType* out, int length) {
    auto* r = static_cast<GifReader*>(gif->UserData);
    const size_t n = std::min(static_cast<size_t>(length), r->bytes->size() - r->at);
    std::memcpy(out, r->bytes->data() + r->at, n);
    r->at += n;
    return static_cast<int>(n);
}

TEST(WizardResourcesTest, GifsHaveTheirScreenFramesAndDelays) {
    const struct {
        int id, width, height, frames;
        std::set<int> delays;  // empty: no frame has a graphic control extension
    } cases[] = {
        {135, 495, 100, 58, {0, 8}},  // searching
        {223, 400, 100, 2, {50}},     // failure
        {234, 308, 95, 1, {}},        // update offered
        {235, 308, 95, 45, {0}},      // downloading
        {236, 308, 95, 1, {}},        // download failed
    };
    for (const auto& c : cases) {
        const Bytes bytes = ResourceBytes(c.id, L"GIF");
        ASSERT_GE(bytes.size(), 6u) << c.id;
        EXPECT_EQ(std::memcmp(bytes.data(), "GIF89a", 6), 0) << c.id;
        GifReader reader{&bytes};
        int error = 0;
        GifFileType* gif = DGifOpen(&reader, ReadGifBytes, &error);
        ASSERT_NE(gif, nullptr) << c.id;
        ASSERT_EQ(DGifSlurp(gif), GIF_OK) << c.id << ": " << GifErrorString(gif->Error);
        EXPECT_EQ(gif->SWidth, c.width) << c.id;
        EXPECT_EQ(gif->SHeight, c.height) << c.id;
        EXPECT_NE(gif->SColorMap, nullptr) << c.id << ": the frames share the global colour table";
        ASSERT_EQ(gif->ImageCount, c.frames) << c.id;
        std::set<int> delays;
        for (int i = 0; i < gif->ImageCount; ++i) {
            const SavedImage& frame = gif->SavedImages[i];
            // The picture control renders each frame into its own rectangle from a copy of the
            // whole screen's header, so every frame covers the screen.
            EXPECT_EQ(frame.ImageDesc.Left, 0) << c.id << " frame " << i;
            EXPECT_EQ(frame.ImageDesc.Top, 0) << c.id << " frame " << i;
            EXPECT_EQ(frame.ImageDesc.Width, c.width) << c.id << " frame " << i;
            EXPECT_EQ(frame.ImageDesc.Height, c.height) << c.id << " frame " << i;
            // Pictures stand on the page body: their first pixel is exactly RGB(241,241,241), so
            // the control's own fill and the picture meet without a seam.
            const ColorMapObject* map = frame.ImageDesc.ColorMap != nullptr ? frame.ImageDesc.ColorMap : gif->SColorMap;
            ASSERT_NE(map, nullptr) << c.id;
            const GifColorType corner = map->Colors[frame.RasterBits[0]];
            EXPECT_EQ(std::vector<int>({corner.Red, corner.Green, corner.Blue}), std::vector<int>({241, 241, 241}))
                << c.id << " frame " << i;
            GraphicsControlBlock gcb{};
            if (DGifSavedExtensionToGCB(gif, i, &gcb) == GIF_OK && gcb.DelayTime >= 0) delays.insert(gcb.DelayTime);
        }
        EXPECT_EQ(delays, c.delays) << c.id;
        DGifCloseFile(gif, &error);
    }
}

// ---- dialog templates ------------------------------------------------------------------------

struct Control {
    int id;
    const wchar_t* cls;
    int x, y, cx, cy;
    DWORD style;  // bits that must be set (the kind of control and what the pages rely on)
};

struct DialogCase {
    int id;
    DWORD style;        // bits that must be set
    DWORD not_style;    // bits that must be clear
    DWORD ex_style;
    const wchar_t* font;
    std::vector<Control> controls;  // in template order
};

constexpr DWORD LIST_STYLE = LBS_OWNERDRAWFIXED | LBS_HASSTRINGS | LBS_NOTIFY | LBS_NOINTEGRALHEIGHT | WS_VSCROLL |
                             WS_TABSTOP;
constexpr DWORD FIELD_STYLE = ES_READONLY | ES_AUTOHSCROLL | WS_BORDER;
constexpr int STATIC_ID = -1;

const std::vector<DialogCase>& DialogCases() {
    static const std::vector<DialogCase> cases = {
        {102, WS_POPUP | WS_VISIBLE | WS_SYSMENU, WS_CAPTION | WS_CHILD, WS_EX_APPWINDOW, L"Microsoft Sans Serif", {}},
        {129, WS_CHILD, WS_VISIBLE | WS_CAPTION, 0, L"MS Shell Dlg",
         {{STATIC_ID, L"Static", 7, 162, 240, 8, SS_CENTER},
          {1115, L"Static", 293, 185, 36, 8, SS_LEFT},
          {1059, L"Static", 43, 93, 232, 48, WS_VISIBLE},
          {1061, L"Static", 9, 43, 88, 122, WS_VISIBLE},
          {1060, L"Static", 261, 81, 39, 16, 0}}},
        {134, WS_POPUP | WS_SYSMENU, WS_VISIBLE | WS_CAPTION | WS_CHILD, 0, L"MS Shell Dlg",
         {{1024, L"Static", 7, 41, 333, 39, 0},
          {1056, L"Static", 11, 7, 218, 8, 0},
          {1057, L"Static", 11, 18, 218, 8, 0},
          {1025, L"Static", 11, 115, 325, 8, 0},
          {1026, L"Static", 11, 126, 327, 8, 0},
          {1186, L"Static", 11, 137, 329, 8, 0}}},
        {138, WS_CHILD, WS_VISIBLE | WS_CAPTION, 0, L"MS Shell Dlg",
         {{1002, L"Button", 203, 194, 83, 14, BS_DEFPUSHBUTTON},
          {1022, L"Button", 289, 170, 50, 14, BS_PUSHBUTTON},
          {IDCANCEL, L"Button", 289, 194, 50, 14, BS_PUSHBUTTON},
          {1019, L"ListBox", 12, 43, 327, 121, LIST_STYLE},
          {1025, L"Static", 11, 173, 271, 8, 0},
          {1056, L"Static", 11, 7, 300, 8, 0},
          {1057, L"Static", 11, 18, 230, 8, 0},
          {1193, L"Static", 23, 71, 311, 8, 0},
          {1194, L"Static", 23, 82, 312, 8, 0},
          {1195, L"Static", 23, 93, 311, 8, 0}}},
        {215, WS_CHILD, WS_VISIBLE | WS_CAPTION, 0, L"MS Shell Dlg",
         {{STATIC_ID, L"Button", 11, 40, 329, 100, BS_GROUPBOX},
          {1175, L"Static", 23, 58, 26, 8, 0},
          {1176, L"Static", 22, 74, 26, 8, 0},
          {1177, L"Static", 22, 90, 42, 8, 0},
          {1018, L"Edit", 70, 56, 260, 13, FIELD_STYLE},
          {1019, L"Edit", 70, 72, 260, 13, FIELD_STYLE},
          {1022, L"Edit", 70, 88, 260, 13, FIELD_STYLE},
          {1056, L"Static", 11, 7, 226, 8, 0},
          {1057, L"Static", 11, 18, 224, 8, 0},
          {1002, L"Button", 233, 194, 54, 14, BS_PUSHBUTTON},
          {IDCANCEL, L"Button", 289, 194, 54, 14, BS_PUSHBUTTON}}},
        {228, WS_CHILD, WS_VISIBLE | WS_CAPTION, 0, L"MS Shell Dlg",
         {{1185, L"Button", 236, 194, 50, 14, BS_DEFPUSHBUTTON},
          {IDCANCEL, L"Button", 289, 194, 50, 14, BS_PUSHBUTTON},
          {1002, L"Button", 183, 194, 50, 14, WS_DISABLED},
          {1056, L"Static", 11, 7, 300, 8, 0},
          {1057, L"Static", 11, 18, 300, 8, 0},
          {1060, L"Static", 7, 41, 333, 38, 0},
          {1025, L"Static", 11, 116, 328, 8, 0},
          {1026, L"Static", 11, 126, 329, 8, 0},
          {1186, L"Static", 11, 136, 329, 8, 0}}},
        {232, WS_CHILD, WS_VISIBLE | WS_CAPTION, 0, L"MS Shell Dlg",
         {{1002, L"Button", 210, 192, 65, 14, BS_PUSHBUTTON},
          {1022, L"Button", 278, 192, 65, 14, BS_PUSHBUTTON},
          {1180, L"Static", 7, 78, 332, 38, 0}}},
    };
    return cases;
}

TEST(WizardResourcesTest, DialogTemplatesHaveTheirStyleFontAndControls) {
    for (const DialogCase& d : DialogCases()) {
        lumiro::platform::DialogTemplate t;
        ASSERT_TRUE(lumiro::res::LoadDialogTemplate(nullptr, MAKEINTRESOURCEW(d.id), &t)) << "dialog " << d.id;
        EXPECT_EQ(t.style & d.style, d.style) << "dialog " << d.id;
        EXPECT_EQ(t.style & d.not_style, 0u) << "dialog " << d.id;
        EXPECT_EQ(t.ex_style, d.ex_style) << "dialog " << d.id;
        EXPECT_EQ(t.font_face, d.font) << "dialog " << d.id;
        EXPECT_EQ(t.point_size, 8) << "dialog " << d.id;
        EXPECT_EQ(std::vector<int>({t.x, t.y, t.cx, t.cy}), std::vector<int>({0, 0, 347, 210})) << "dialog " << d.id;
        ASSERT_EQ(t.items.size(), d.controls.size()) << "dialog " << d.id;
        for (size_t i = 0; i < d.controls.size(); ++i) {
            const Control& want = d.controls[i];
            const auto& got = t.items[i];
            const std::string where = "dialog " + std::to_string(d.id) + " control " + std::to_string(want.id);
            EXPECT_EQ(got.id, want.id) << where;
            EXPECT_EQ(got.class_name, want.cls) << where;
            EXPECT_EQ(std::vector<int>({got.x, got.y, got.cx, got.cy}), std::vector<int>({want.x, want.y, want.cx, want.cy}))
                << where;
            // Push buttons and statics share style value 0, so the low bits are compared whole
            // for buttons (push, default push, group box) and statics (left, centred).
            if (std::wstring(want.cls) == L"Button" || std::wstring(want.cls) == L"Static") {
                EXPECT_EQ(got.style & 0xF, want.style & 0xF) << where;
            }
            EXPECT_EQ(got.style & want.style, want.style) << where;
        }
    }
}

TEST(WizardResourcesTest, ControlsThePagesHideOrBorderAreSoInTheTemplate) {
    const struct {
        int dialog, control;
        DWORD bit;
        bool set;
    } cases[] = {
        {129, 1060, WS_VISIBLE, false},  // the hidden picture control of the start-up page
        {138, 1019, WS_BORDER, false},   // the page frames the list box itself
        {138, 1019, LBS_SORT, false},    // items stay in search order
        {228, 1185, WS_DISABLED, false},
        {228, 1002, WS_DISABLED, true},
        {215, 1018, WS_VISIBLE, true},
    };
    for (const auto& c : cases) {
        lumiro::platform::DialogTemplate t;
        ASSERT_TRUE(lumiro::res::LoadDialogTemplate(nullptr, MAKEINTRESOURCEW(c.dialog), &t));
        bool found = false;
        for (const auto& item : t.items) {
            if (item.id != c.control) continue;
            found = true;
            EXPECT_EQ((item.style & c.bit) != 0, c.set) << c.dialog << "/" << c.control;
        }
        EXPECT_TRUE(found) << c.dialog << "/" << c.control;
    }
}

TEST(WizardResourcesTest, StringsAreThere) {
    const struct {
        UINT id;
        const wchar_t* text;
    } cases[] = {
        {103, L"Windows 소켓을 초기화하지 못했습니다."},
    };
    for (const auto& c : cases) {
        wchar_t buffer[128] = {};
        EXPECT_GT(LoadStringW(nullptr, c.id, buffer, 128), 0) << c.id;
        EXPECT_STREQ(buffer, c.text) << c.id;
    }
}

}  // namespace
