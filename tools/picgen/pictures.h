// Every picture resource of the wizard, drawn in memory and encoded as the file the resource
// manifest lists (NNN.bmp, NNN.ico, NNN.gif with NNN the resource id).
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "platform/core/surface.h"

namespace lumiro::picgen {

struct Picture {
    int id = 0;
    std::string file_name;
    std::string caption;  // what the contact sheet writes under it
    std::vector<std::uint8_t> bytes;
    std::vector<platform::Surface> views;  // the images or frames, for the contact sheet
};

// Page geometry shared by the backgrounds and the title-button strips.
inline constexpr int PAGE_WIDTH = 527;
inline constexpr int PAGE_HEIGHT = 347;
inline constexpr int MINIMIZE_X = 491;
inline constexpr int CLOSE_X = 506;
inline constexpr int TITLE_BUTTON_Y = 10;
inline constexpr int TITLE_BUTTON_SIZE = 12;

// 209, 210, 233 (page backgrounds), 211, 212 (title-button strips), 231 (test-print bar).
void AddPageBitmaps(std::vector<Picture>* out);
// 128 (the program's icon), 213 and 214 (the device list's adapter icons).
void AddIcons(std::vector<Picture>* out);
// The program icon's artwork at any size: 0xAARRGGBB pixels, rows top first (the desktop's icons).
std::vector<std::uint32_t> ProgramIconArgb(int size);
// 135, 223, 234, 235, 236. False with a reason when the encoder fails.
bool AddAnimations(std::vector<Picture>* out, std::string* error);

}  // namespace lumiro::picgen
