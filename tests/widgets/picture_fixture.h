// A parent window with one CPictureEx on the headless display, and pictures of what the control shows.
#pragma once

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "platform/core/surface.h"
#include "tests/widgets/gif_builder.h"
#include "widgets/picture_ex.h"

namespace picture_test {

class PictureTest : public ::testing::Test {
protected:
    void SetUp() override;
    void TearDown() override;

    // Loads the bytes the way LoadFromResource hands them over: a movable block the caller frees.
    bool Load(const gif_test::Bytes& bytes);
    // Repaints the control and returns its pixels as they are on screen.
    lumiro::platform::Surface Shown();
    // Dispatches this thread's messages until `done` holds; false after ten seconds (a hang, not a
    // measure: nothing here depends on how fast the animation runs).
    bool WaitUntil(const std::function<bool()>& done);
    void Pump();

    HWND parent = nullptr;
    std::unique_ptr<CPictureEx> picture;
};

// Rows of letters against the control's pixels: r g b w k y c m for the test colours, '.' for the
// control's background 0xF1F1F1. On a mismatch both pictures are printed.
::testing::AssertionResult PictureIs(const lumiro::platform::Surface& surface, const std::vector<std::string>& rows);

}  // namespace picture_test
