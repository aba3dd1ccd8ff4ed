// Fonts by face name, height and weight, and the measurements that layout code needs.
#pragma once

#include "platform/gdi/gdi_types.h"

// Faces are matched with fontconfig. Windows face names map to installed faces:
//   "Tahoma", "MS Shell Dlg", "MS Shell Dlg 2", "Microsoft Sans Serif", "MS Sans Serif",
//   "Segoe UI", "Arial", "System" and an empty name -> DejaVu Sans Condensed;
//   "굴림"/"Gulim", "굴림체"/"GulimChe", "돋움"/"Dotum", "돋움체", "맑은 고딕"/"Malgun Gothic" -> NanumGothic;
//   "바탕"/"Batang", "궁서"/"Gungsuh" -> NanumMyeongjo; other names are asked of fontconfig as written.
// A character that the chosen face lacks is drawn from the Korean face (NanumGothic), then from
// DejaVu Sans, so Korean text reads as Korean in every face.
// Height: negative = character (em) height in pixels; positive = cell height (ascent + descent),
// which for Gulim, Dotum, Batang and Gungsuh equals the em, as in those faces;
// 0 = 12-pixel characters. Weight FW_SEMIBOLD and above picks the bold face (or emboldens).
HFONT CreateFontW(int height, int width, int escapement, int orientation, int weight, DWORD italic,
                  DWORD underline, DWORD strike_out, DWORD charset, DWORD out_precision, DWORD clip_precision,
                  DWORD quality, DWORD pitch_and_family, LPCWSTR face);
HFONT CreateFontIndirectW(const LOGFONTW* font);

// Metrics of the DC's selected font (ascent, descent, average width of the face, ...).
BOOL GetTextMetricsW(HDC hdc, TEXTMETRICW* metrics);
// Width (sum of advances) and height (the font's cell height) of the first `count` characters.
BOOL GetTextExtentPoint32W(HDC hdc, LPCWSTR text, int count, SIZE* size);
// Dialog base units of the DC's font: returns the average width of "A".."Z" "a".."z" (rounded as
// Windows does) and stores the cell height in *height; 0 on error.
LONG GdiGetCharDimensions(HDC hdc, TEXTMETRICW* metrics, LONG* height);

namespace lumiro::platform {

// Dialog base units of a dialog template's font (face, size in points at 96 DPI): the average
// character width and the cell height, as dialog-unit conversion uses them. False when the face
// cannot be loaded at all.
bool DialogFontBaseUnits(LPCWSTR face, int point_size, int weight, SIZE* base_units);

// Starts reading fontconfig's configuration and caches on a thread of its own, so that it overlaps
// the rest of a program's start-up instead of delaying its first text; the first face lookup waits
// for it to end. Optional, and a second call does nothing.
void PrepareFontsInBackground();

}  // namespace lumiro::platform
