// The wizard's one palette: light greys for the page, a restrained olive green as the accent (the
// colour of the list's selected row), and the greys the pages write their texts in.
#pragma once

#include "tools/picgen/canvas.h"

namespace lumiro::picgen::palette {

inline constexpr Rgb BODY{241, 241, 241};       // page body; the pages' static texts sit on it
inline constexpr Rgb BAND{224, 224, 224};       // title band; the searching popup's titles sit on it
inline constexpr Rgb BAND_EDGE{206, 206, 206};  // line under the band
inline constexpr Rgb BORDER{150, 150, 150};     // the window's one-pixel outline
inline constexpr Rgb WHITE{255, 255, 255};
inline constexpr Rgb NEAR_WHITE{253, 253, 253};  // white that is not the strips' mask colour
inline constexpr Rgb RULE{214, 214, 214};        // separator above the button row
inline constexpr Rgb TEXT_DARK{60, 60, 60};
inline constexpr Rgb TEXT{75, 75, 75};
inline constexpr Rgb TEXT_MID{105, 105, 105};
inline constexpr Rgb TEXT_LIGHT{135, 135, 135};

inline constexpr Rgb ACCENT{124, 142, 58};        // olive green
inline constexpr Rgb ACCENT_DARK{92, 108, 40};
inline constexpr Rgb ACCENT_LIGHT{185, 187, 96};  // the list's selected row
inline constexpr Rgb ACCENT_PALE{221, 228, 196};

inline constexpr Rgb WARN{214, 120, 48};  // failure marks: a muted orange
inline constexpr Rgb WARN_DARK{170, 88, 30};
inline constexpr Rgb CLOSE_HOVER{200, 78, 64};

// Devices: light plastic with darker edges.
inline constexpr Rgb CASE_LIGHT{250, 250, 250};
inline constexpr Rgb CASE{226, 228, 230};
inline constexpr Rgb CASE_SHADE{196, 199, 203};
inline constexpr Rgb CASE_EDGE{118, 122, 128};
inline constexpr Rgb SCREEN_TOP{118, 150, 178};
inline constexpr Rgb SCREEN_BOTTOM{70, 98, 128};
inline constexpr Rgb PAPER{255, 255, 255};
inline constexpr Rgb SLOT{70, 72, 76};
inline constexpr Rgb LED_OFF{170, 176, 160};

}  // namespace lumiro::picgen::palette
