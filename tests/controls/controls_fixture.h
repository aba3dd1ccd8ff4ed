// A parent window for control tests: records the notifications, colour requests and owner-draw
// messages its controls send, and answers them as a page would.
#pragma once

#include <gtest/gtest.h>

#include <vector>

#include "platform/controls/controls.h"
#include "platform/core/display_bridge.h"
#include "platform/core/input.h"
#include "platform/core/message_queue.h"
#include "platform/core/paint.h"
#include "platform/core/window.h"
#include "platform/core/window_pos.h"
#include "platform/display/headless_display.h"
#include "platform/gdi/gdi.h"

namespace controls_test {

struct Command {
    int id;
    WORD code;
    HWND from;
};
struct ColourRequest {
    UINT msg;
    HWND from;
};
struct DrawRequest {
    UINT item;
    UINT action;
    UINT state;
    RECT rect;
};

// What the parent answers to WM_CTLCOLORSTATIC (null brush: leave it to DefWindowProcW).
struct ParentColours {
    COLORREF text = RGB(0, 0, 0);
    int bk_mode = OPAQUE;
    HBRUSH brush = nullptr;
};

class ControlsTest : public ::testing::Test {
public:
    static ControlsTest* s_current;

    std::vector<Command> commands;
    std::vector<ColourRequest> colours;
    std::vector<MEASUREITEMSTRUCT> measures;
    std::vector<DrawRequest> draws;
    std::vector<POINT> parent_clicks;  // WM_LBUTTONDOWN that reached the parent itself
    ParentColours static_colours;
    UINT item_height = 24;
    COLORREF parent_face = RGB(10, 200, 10);

    HWND parent = nullptr;

protected:
    void SetUp() override;
    void TearDown() override;

    HWND Make(LPCWSTR cls, LPCWSTR text, DWORD style, int x, int y, int w, int h, int id);
    void Pump() { lumiro::display::DispatchPending(); }
    lumiro::platform::Surface Picture(HWND hwnd);
    // Pixels of `colour` within the picture.
    static int Count(const lumiro::platform::Surface& s, std::uint32_t colour);
};

}  // namespace controls_test
