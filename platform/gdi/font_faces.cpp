// Mapping Windows face names to installed families, and finding face files with fontconfig.
#include "platform/gdi/font_faces.h"

#include <fontconfig/fontconfig.h>

#include <cstdint>
#include <cwctype>


namespace lumiro::platform::gdi {
namespace {

// FindFaceFile takes whatever face fontconfig matches best for these names, so a family that is
// not installed still yields some face, possibly of another family.
constexpr const char* FACES_LATIN_UI = "DejaVu Sans Condensed";
constexpr const char* FACES_KOREAN_SERIF = "NanumMyeongjo";
constexpr const char* FACES_MONO = "DejaVu Sans Mono";

// One row of FACE_MAPPINGS. FindMapping compares windows_name with a lower-cased copy of the
// caller's name that has its trailing spaces trimmed, so a row written with capitals or a trailing
// space would never match.
struct NameMapping {
    const wchar_t* windows_name;  // lower case
    const char* family;
    bool cell_is_em = false;  // the Windows face's ascent + descent equal its em (Gulim, Dotum, Batang)
};

// Searched front to back with exact comparison; the first equal row wins, so order matters only
// for duplicates. The empty row catches an empty face name and, after trimming, a name made only
// of spaces. Each Korean face appears under its Hangul name and its romanised name. Malgun Gothic
// is the one Korean face without cell_is_em, so a positive height given for it stays a cell
// height.
constexpr NameMapping FACE_MAPPINGS[] = {
    {L"", FACES_LATIN_UI},
    {L"tahoma", FACES_LATIN_UI},
    {L"ms shell dlg", FACES_LATIN_UI},
    {L"ms shell dlg 2", FACES_LATIN_UI},
    {L"microsoft sans serif", FACES_LATIN_UI},
    {L"ms sans serif", FACES_LATIN_UI},
    {L"segoe ui", FACES_LATIN_UI},
    {L"arial", FACES_LATIN_UI},
    {L"verdana", FACES_LATIN_UI},
    {L"system", FACES_LATIN_UI},
    {L"\uad74\ub9bc", KOREAN_FALLBACK_FAMILY, true},              // 굴림
    {L"gulim", KOREAN_FALLBACK_FAMILY, true},
    {L"\uad74\ub9bc\uccb4", KOREAN_FALLBACK_FAMILY, true},        // 굴림체
    {L"gulimche", KOREAN_FALLBACK_FAMILY, true},
    {L"\ub3cb\uc6c0", KOREAN_FALLBACK_FAMILY, true},              // 돋움
    {L"dotum", KOREAN_FALLBACK_FAMILY, true},
    {L"\ub3cb\uc6c0\uccb4", KOREAN_FALLBACK_FAMILY, true},        // 돋움체
    {L"dotumche", KOREAN_FALLBACK_FAMILY, true},
    {L"\ub9d1\uc740 \uace0\ub515", KOREAN_FALLBACK_FAMILY},  // 맑은 고딕
    {L"malgun gothic", KOREAN_FALLBACK_FAMILY},
    {L"\ubc14\ud0d5", FACES_KOREAN_SERIF, true},                        // 바탕
    {L"batang", FACES_KOREAN_SERIF, true},
    {L"\uad81\uc11c", FACES_KOREAN_SERIF, true},                        // 궁서
    {L"gungsuh", FACES_KOREAN_SERIF, true},
    {L"courier new", FACES_MONO},
    {L"courier", FACES_MONO},
    {L"consolas", FACES_MONO},
    {L"lucida console", FACES_MONO},
    {L"fixedsys", FACES_MONO},
    {L"terminal", FACES_MONO},
};

// Encodes each wchar_t as one code point, in one to four bytes chosen by range. Surrogate code
// units and values above 0x10FFFF become U+FFFD, so each unit of a surrogate pair turns into its
// own replacement character. Example: U+AD74 gives EA B5 B4.
std::string ToUtf8(const std::wstring& text) {
    std::string out;
    for (wchar_t wc : text) {
        auto c = static_cast<std::uint32_t>(wc);
        if (c > 0x10FFFF || (c >= 0xD800 && c <= 0xDFFF)) c = 0xFFFD;
        if (c < 0x80) {
            out += static_cast<char>(c);
        } else if (c < 0x800) {
            out += static_cast<char>(0xC0 | (c >> 6));
            out += static_cast<char>(0x80 | (c & 0x3F));
        } else if (c < 0x10000) {
            out += static_cast<char>(0xE0 | (c >> 12));
            out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
            out += static_cast<char>(0x80 | (c & 0x3F));
        } else {
            out += static_cast<char>(0xF0 | (c >> 18));
            out += static_cast<char>(0x80 | ((c >> 12) & 0x3F));
            out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
            out += static_cast<char>(0x80 | (c & 0x3F));
        }
    }
    return out;
}

// Builds a lower-cased copy and drops trailing spaces only; leading spaces stay, and the name then
// matches no row. The pointer returned points into the static table, so it stays valid for the
// program's life; null means no row.
const NameMapping* FindMapping(const std::wstring& windows_face) {
    std::wstring lower;
    for (wchar_t c : windows_face) lower += static_cast<wchar_t>(std::towlower(static_cast<wint_t>(c)));
    while (!lower.empty() && lower.back() == L' ') lower.pop_back();
    for (const auto& m : FACE_MAPPINGS)
        if (lower == m.windows_name) return &m;
    return nullptr;
}

}  // namespace

// An unmapped name goes to fontconfig as the caller wrote it, in its original case and with any
// trailing spaces, because only FindMapping's copy is normalised.
std::string MappedFamily(const std::wstring& windows_face) {
    const NameMapping* m = FindMapping(windows_face);
    return m != nullptr ? m->family : ToUtf8(windows_face);
}

// False for any name without a row, so an unknown face always treats a positive height as a cell
// height.
bool CellHeightIsEm(const std::wstring& windows_face) {
    const NameMapping* m = FindMapping(windows_face);
    return m != nullptr && m->cell_is_em;
}

FaceFile FindFaceFile(const std::string& family, bool bold, bool italic) {
    FaceFile file;
    // A function-local static, so FcInit runs once, on the first call, even when several threads
    // call at once; if it fails, every call returns a FaceFile with found false.
    static bool initialised = FcInit() == FcTrue;
    if (!initialised) return file;
    FcPattern* pattern = FcPatternCreate();
    if (pattern == nullptr) return file;
    FcPatternAddString(pattern, FC_FAMILY, reinterpret_cast<const FcChar8*>(family.c_str()));
    FcPatternAddInteger(pattern, FC_WEIGHT, bold ? FC_WEIGHT_BOLD : FC_WEIGHT_REGULAR);
    FcPatternAddInteger(pattern, FC_SLANT, italic ? FC_SLANT_ITALIC : FC_SLANT_ROMAN);
    FcPatternAddBool(pattern, FC_SCALABLE, FcTrue);
    // Configuration substitution and then default substitution fill in the pattern's unset
    // properties before FcFontMatch ranks the installed faces against it.
    FcConfigSubstitute(nullptr, pattern, FcMatchPattern);
    FcDefaultSubstitute(pattern);
    FcResult result = FcResultNoMatch;
    FcPattern* match = FcFontMatch(nullptr, pattern, &result);
    FcPatternDestroy(pattern);
    if (match == nullptr) return file;
    FcChar8* path = nullptr;
    int index = 0, weight = FC_WEIGHT_REGULAR, slant = FC_SLANT_ROMAN;
    if (FcPatternGetString(match, FC_FILE, 0, &path) == FcResultMatch && path != nullptr) {
        // path points into match, so it is copied into the std::string before match is destroyed
        // below.
        file.path = reinterpret_cast<const char*>(path);
        file.found = true;
    }
    if (FcPatternGetInteger(match, FC_INDEX, 0, &index) == FcResultMatch) file.index = index;
    // These flags describe the face actually matched: demibold or heavier counts as bold, and any
    // slant other than roman, oblique included, counts as italic. Each flag stays false when its
    // property is absent.
    if (FcPatternGetInteger(match, FC_WEIGHT, 0, &weight) == FcResultMatch) file.real_bold = weight >= FC_WEIGHT_DEMIBOLD;
    if (FcPatternGetInteger(match, FC_SLANT, 0, &slant) == FcResultMatch) file.real_italic = slant != FC_SLANT_ROMAN;
    FcPatternDestroy(match);
    return file;
}

}  // namespace lumiro::platform::gdi

// fontconfig 2.14 loses a few bytes while parsing its configuration files at FcInit, before any
// font of ours is involved. In sanitizer builds the leak checker is told to ignore leaks that
// fontconfig's own code made, so that the check stays strict for everything else.
#if defined(__SANITIZE_ADDRESS__)
extern "C" const char* __lsan_default_suppressions() { return "leak:libfontconfig.so\n"; }
#endif
