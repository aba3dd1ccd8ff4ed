// Which installed face stands for a Windows face name, and where a character's glyph comes from.
// Internal to platform/gdi; called with the text engine's lock held.
#pragma once

#include <string>

namespace lumiro::platform::gdi {

// The installed family that draws a Windows face name (see fonts.h for the table); empty names and
// the dialog faces map to the Latin interface face.
std::string MappedFamily(const std::wstring& windows_face);

// True for the Korean Windows faces whose cell height equals their em (Gulim, Dotum, Batang,
// Gungsuh): a positive (cell) height asks for characters of that height, whatever face stands in.
bool CellHeightIsEm(const std::wstring& windows_face);

// The family used for characters the chosen face lacks, in order: Korean, then general.
inline constexpr const char* KOREAN_FALLBACK_FAMILY = "NanumGothic";
inline constexpr const char* GENERAL_FALLBACK_FAMILY = "DejaVu Sans";

// A face file found by fontconfig for the family, weight and slant. `real_bold` / `real_italic`
// say whether the file itself is bold / italic (otherwise the engine emboldens or slants).
struct FaceFile {
    std::string path;
    int index = 0;
    bool real_bold = false;
    bool real_italic = false;
    bool found = false;
};
FaceFile FindFaceFile(const std::string& family, bool bold, bool italic);

}  // namespace lumiro::platform::gdi
