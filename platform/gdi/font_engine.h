// The text engine behind fonts: faces found by fontconfig, glyphs rendered by FreeType and cached.
// Internal to platform/gdi.
//
// Threading: one process-wide lock guards the FreeType library, the open faces, the resolved fonts
// and the glyph cache; every function here takes it for its whole run (drawing a run of glyphs
// included, which is short). Windows of different threads may therefore draw text at once.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

#include "platform/gdi/dc_internal.h"

namespace lumiro::platform::gdi {

struct FontMetrics {
    int em = 0;  // character height in pixels
    int ascent = 0;
    int descent = 0;
    int height = 0;  // ascent + descent: the cell height
    int internal_leading = 0;
    int ave_char_width = 0;
    int max_char_width = 0;
    int weight = FW_NORMAL;
    bool italic = false;
    bool underline = false;
    bool strike_out = false;
    bool korean_face = false;  // the chosen face is a Korean one
};

// False only when no face at all could be loaded (no fonts installed).
bool GetFontMetrics(const LOGFONTW& font, FontMetrics* out);

// Advances of each character in pixels (control characters are 0); returns their sum.
int MeasureText(const LOGFONTW& font, const wchar_t* text, std::size_t count, std::vector<int>* advances);

// Draws the characters with their baseline at `baseline`, the first one starting at `x`, in the
// colour (0x00RRGGBB), blended by glyph coverage, clipped to `clip` (within the target).
// Underline and strike-out of the font are drawn too. Returns the width drawn.
int DrawGlyphs(const LOGFONTW& font, const Target& target, const RECT& clip, int x, int baseline,
               const wchar_t* text, std::size_t count, std::uint32_t color);

// The LOGFONT of a DC's selected font (the stock GUI font when none is known).
LOGFONTW FontOf(const DcState& state);

}  // namespace lumiro::platform::gdi
