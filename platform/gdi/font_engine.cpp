// The text engine: FreeType faces found through fontconfig, per-character fallback to the Korean
// face, glyph images cached, runs of glyphs measured and drawn with coverage blending.
#include "platform/gdi/font_engine.h"

#include <ft2build.h>
#include FT_FREETYPE_H
#include FT_SYNTHESIS_H
#include FT_TRUETYPE_TABLES_H

#include <algorithm>
#include <cwctype>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <tuple>
#include <unordered_map>

#include "platform/gdi/font_faces.h"
#include "platform/gdi/raster.h"

namespace lumiro::platform::gdi {
namespace {

// Sizes outside this range are clamped: a hostile or mistaken height must not make huge glyphs.
constexpr int MIN_EM = 1;
constexpr int MAX_EM = 256;
// The em used when lfHeight is 0, or positive with no usable cell height.
constexpr int DEFAULT_EM = 12;
// The glyph cache is emptied (between runs) when it grows past this many glyphs.
constexpr size_t MAX_CACHED_GLYPHS = 8192;
// Once this many resolved fonts are cached, the whole map is cleared before the next one is added.
constexpr size_t MAX_RESOLVED_FONTS = 256;

// One open face, with its metrics kept in font units. real_bold and real_italic say the file
// itself is styled, so no synthetic style is applied.
struct Face {
    FT_Face ft = nullptr;
    bool real_bold = false;
    bool real_italic = false;
    int upem = 1000;
    int win_ascent = 0;
    int win_descent = 0;
    int avg_width = 0;  // font units
};

struct Resolved {
    std::vector<Face*> chain;  // the chosen face, then the fallbacks
    bool bold = false;
    bool italic = false;
    int em = DEFAULT_EM;
    FontMetrics metrics;
    // A cached miss holds glyph 0 with chain index 0: the chosen face's missing-glyph box.
    std::unordered_map<std::uint32_t, std::pair<int, FT_UInt>> chars;  // char -> (chain index, glyph)
};

struct Glyph {
    int left = 0;  // from the pen position to the image's left edge
    int top = 0;   // from the baseline up to the image's top edge
    int width = 0;
    int rows = 0;
    int advance = 0;
    // Row-major, width * rows values, from 0 (none) to 255 (full).
    std::vector<std::uint8_t> coverage;
};

using GlyphKey = std::tuple<FT_Face, int, FT_UInt, bool, bool>;
using ResolvedKey = std::tuple<std::wstring, LONG, bool, bool>;

// Rounds units * em / upem to the nearest integer, halves up. For example, 1854 units at em 12
// with upem 2048 is 10.86, giving 11. A upem of 0 gives 0.
int Scale(long units, int em, int upem) {
    if (upem <= 0) return 0;
    return static_cast<int>((units * em * 2 + upem) / (2L * upem));
}

class Engine {
public:
    static Engine& Instance() {
        // Never destroyed: threads may draw text while the process winds down.
        static Engine* engine = new Engine;
        return *engine;
    }

    // Each entry point below locks this before calling Resolve, GlyphFor or TrimGlyphCache. Those
    // do no locking of their own and share every cache.
    std::mutex mutex;

    Resolved* Resolve(const LOGFONTW& lf) {
        // The face name ends at the first NUL or after LF_FACESIZE characters, and is lowercased
        // so lookups ignore case.
        std::wstring name(lf.lfFaceName, std::find(lf.lfFaceName, lf.lfFaceName + LF_FACESIZE, L'\0'));
        for (auto& c : name) c = static_cast<wchar_t>(std::towlower(static_cast<wint_t>(c)));
        bool bold = lf.lfWeight >= FW_SEMIBOLD;
        bool italic = lf.lfItalic != 0;
        // The key holds the raw lfHeight, not the em it leads to, so heights giving the same em
        // are cached separately.
        ResolvedKey key{name, lf.lfHeight, bold, italic};
        auto found = m_resolved.find(key);
        if (found != m_resolved.end()) return found->second.get();
        if (m_resolved.size() >= MAX_RESOLVED_FONTS) m_resolved.clear();

        auto r = std::make_unique<Resolved>();
        r->bold = bold;
        r->italic = italic;
        // The chain tries the mapped family, then the Korean and general fallbacks. OpenFace
        // returns the same Face for the same file, so a face found twice is listed once.
        for (const std::string& family :
             {MappedFamily(name), std::string(KOREAN_FALLBACK_FAMILY), std::string(GENERAL_FALLBACK_FAMILY)}) {
            Face* face = OpenFace(FindFaceFile(family, bold, italic));
            if (face != nullptr && std::find(r->chain.begin(), r->chain.end(), face) == r->chain.end())
                r->chain.push_back(face);
        }
        // When no face could be opened, the font is not resolved and nothing is cached.
        if (r->chain.empty()) return nullptr;
        const Face& primary = *r->chain.front();
        const int cell_units = primary.win_ascent + primary.win_descent;
        long em = DEFAULT_EM;
        // A negative height is the em itself. A positive height is the cell (ascent plus descent)
        // unless CellHeightIsEm says otherwise for the name. For example, height 16, upem 2048 and
        // win metrics 1854 + 434 = 2288 give 14.3, rounded to 14.
        if (lf.lfHeight < 0)
            em = -static_cast<long>(lf.lfHeight);
        else if (lf.lfHeight > 0 && CellHeightIsEm(name))
            em = lf.lfHeight;
        else if (lf.lfHeight > 0 && cell_units > 0)
            em = (static_cast<long>(lf.lfHeight) * primary.upem * 2 + cell_units) / (2L * cell_units);
        r->em = static_cast<int>(std::clamp<long>(em, MIN_EM, MAX_EM));

        FontMetrics& m = r->metrics;
        m.em = r->em;
        m.ascent = Scale(primary.win_ascent, r->em, primary.upem);
        m.descent = Scale(primary.win_descent, r->em, primary.upem);
        m.height = m.ascent + m.descent;
        // With em 12 and those metrics, ascent 11 and descent 3 give height 14 and internal
        // leading 2.
        m.internal_leading = std::max(0, m.height - r->em);
        m.ave_char_width = Scale(primary.avg_width, r->em, primary.upem);
        m.max_char_width = Scale(primary.ft->max_advance_width, r->em, primary.upem);
        // A weight of 0 reports as FW_NORMAL.
        m.weight = lf.lfWeight == 0 ? FW_NORMAL : static_cast<int>(lf.lfWeight);
        m.italic = italic;
        m.korean_face = MappedFamily(name) == KOREAN_FALLBACK_FAMILY;
        Resolved* out = r.get();
        m_resolved.emplace(std::move(key), std::move(r));
        return out;
    }

    // The glyph for a character, from the first face of the chain that has it (else the chosen
    // face's missing-glyph box). Control characters have no glyph.
    const Glyph* GlyphFor(Resolved& r, wchar_t ch) {
        auto c = static_cast<std::uint32_t>(ch);
        // Control characters and DEL have no glyph, so they measure 0 and draw nothing.
        if (c < 0x20 || c == 0x7F) return nullptr;
        auto found = r.chars.find(c);
        if (found == r.chars.end()) {
            std::pair<int, FT_UInt> choice{0, 0};
            for (size_t i = 0; i < r.chain.size(); ++i) {
                FT_UInt index = FT_Get_Char_Index(r.chain[i]->ft, c);
                if (index != 0) {
                    choice = {static_cast<int>(i), index};
                    break;
                }
            }
            // The choice, a miss included, is cached per resolved font, so each character searches
            // the chain only once.
            found = r.chars.emplace(c, choice).first;
        }
        Face& face = *r.chain[static_cast<size_t>(found->second.first)];
        // Bold or italic is synthesized only when asked for and the face itself lacks it.
        return Render(face, r.em, found->second.second, r.bold && !face.real_bold, r.italic && !face.real_italic);
    }

    void TrimGlyphCache() {
        // The cache is cleared only at the start of a run, because Render hands out pointers into
        // the map that are used until the run ends. Insertions into a std::map never move existing
        // entries.
        if (m_glyphs.size() > MAX_CACHED_GLYPHS) m_glyphs.clear();
    }

private:
    // If FreeType fails to start, m_bOk stays false, so every OpenFace, and with it every Resolve,
    // fails.
    Engine() { m_bOk = FT_Init_FreeType(&m_pLibrary) == 0; }

    Face* OpenFace(const FaceFile& file) {
        if (!m_bOk || !file.found) return nullptr;
        // Faces are cached by file path and face index within the file.
        std::string key = file.path + "#" + std::to_string(file.index);
        auto found = m_faces.find(key);
        if (found != m_faces.end()) return found->second.get();
        FT_Face ft = nullptr;
        if (FT_New_Face(m_pLibrary, file.path.c_str(), file.index, &ft) != 0) {
            // A failed open is cached as null, so the file is not tried again.
            m_faces.emplace(key, nullptr);
            return nullptr;
        }
        auto face = std::make_unique<Face>();
        face->ft = ft;
        face->real_bold = file.real_bold;
        face->real_italic = file.real_italic;
        face->upem = ft->units_per_EM > 0 ? ft->units_per_EM : 1000;
        auto* os2 = static_cast<TT_OS2*>(FT_Get_Sfnt_Table(ft, FT_SFNT_OS2));
        // Ascent and descent come from the OS/2 table when it exists with a non-zero sum.
        // Otherwise FreeType's ascender and descender are used, the descender negated because
        // FreeType gives it as negative.
        if (os2 != nullptr && os2->usWinAscent + os2->usWinDescent > 0) {
            face->win_ascent = os2->usWinAscent;
            face->win_descent = os2->usWinDescent;
        } else {
            face->win_ascent = ft->ascender;
            face->win_descent = -ft->descender;
        }
        // Without an OS/2 average width, half the em square stands in.
        face->avg_width = os2 != nullptr && os2->xAvgCharWidth > 0 ? os2->xAvgCharWidth : face->upem / 2;
        Face* out = face.get();
        m_faces.emplace(key, std::move(face));
        return out;
    }

    const Glyph* Render(Face& face, int em, FT_UInt index, bool embolden, bool slant) {
        GlyphKey key{face.ft, em, index, embolden, slant};
        auto found = m_glyphs.find(key);
        if (found != m_glyphs.end()) return &found->second;
        // The entry is inserted before rendering, so any failure below leaves an empty glyph (no
        // image, advance 0) cached under this key.
        Glyph& g = m_glyphs[key];
        // The size is set on every render, as one FT_Face serves every em.
        if (FT_Set_Pixel_Sizes(face.ft, 0, static_cast<FT_UInt>(em)) != 0) return &g;
        if (FT_Load_Glyph(face.ft, index, FT_LOAD_DEFAULT | FT_LOAD_TARGET_NORMAL) != 0) return &g;
        FT_GlyphSlot slot = face.ft->glyph;
        if (slant && slot->format == FT_GLYPH_FORMAT_OUTLINE) FT_GlyphSlot_Oblique(slot);
        if (embolden) FT_GlyphSlot_Embolden(slot);
        // Glyphs already in bitmap form, such as embedded bitmaps, skip rendering.
        if (slot->format != FT_GLYPH_FORMAT_BITMAP && FT_Render_Glyph(slot, FT_RENDER_MODE_NORMAL) != 0) return &g;
        const FT_Bitmap& bm = slot->bitmap;
        // The advance is 26.6 fixed point, rounded to pixels: 460 gives (460 + 32) >> 6 = 7.
        g.advance = static_cast<int>((slot->advance.x + 32) >> 6);
        g.left = slot->bitmap_left;
        g.top = slot->bitmap_top;
        g.width = static_cast<int>(bm.width);
        g.rows = static_cast<int>(bm.rows);
        g.coverage.assign(static_cast<size_t>(g.width) * static_cast<size_t>(g.rows), 0);
        for (int y = 0; y < g.rows; ++y) {
            // Each row starts at y * pitch from the buffer.
            const unsigned char* row = bm.buffer + static_cast<long>(y) * bm.pitch;
            for (int x = 0; x < g.width; ++x) {
                std::uint8_t v = 0;
                // Grey levels are scaled to 0-255, mono bits are read high bit first as 0 or 255,
                // and colour glyphs use their alpha. Any other pixel mode leaves 0.
                if (bm.pixel_mode == FT_PIXEL_MODE_GRAY)
                    v = static_cast<std::uint8_t>(row[x] * 255 / std::max(1, bm.num_grays - 1));
                else if (bm.pixel_mode == FT_PIXEL_MODE_MONO)
                    v = (row[x >> 3] & (0x80 >> (x & 7))) != 0 ? 255 : 0;
                else if (bm.pixel_mode == FT_PIXEL_MODE_BGRA)
                    v = row[x * 4 + 3];
                g.coverage[static_cast<size_t>(y) * static_cast<size_t>(g.width) + static_cast<size_t>(x)] = v;
            }
        }
        return &g;
    }

    bool m_bOk = false;
    FT_Library m_pLibrary = nullptr;
    std::map<std::string, std::unique_ptr<Face>> m_faces;  // faces stay open for the process
    std::map<ResolvedKey, std::unique_ptr<Resolved>> m_resolved;
    std::map<GlyphKey, Glyph> m_glyphs;
};

}  // namespace

bool GetFontMetrics(const LOGFONTW& font, FontMetrics* out) {
    Engine& e = Engine::Instance();
    std::lock_guard lock(e.mutex);
    Resolved* r = e.Resolve(font);
    if (r == nullptr) return false;
    *out = r->metrics;
    // Underline and strikeout are not in the resolve key, so they are taken from this LOGFONT on
    // each call.
    out->underline = font.lfUnderline != 0;
    out->strike_out = font.lfStrikeOut != 0;
    return true;
}

int MeasureText(const LOGFONTW& font, const wchar_t* text, std::size_t count, std::vector<int>* advances) {
    Engine& e = Engine::Instance();
    std::lock_guard lock(e.mutex);
    // The trim comes before any glyph pointer of this run is taken.
    e.TrimGlyphCache();
    // advances is zero-filled to count even when the font cannot be resolved, so callers may still
    // index it.
    if (advances != nullptr) advances->assign(count, 0);
    Resolved* r = e.Resolve(font);
    if (r == nullptr || text == nullptr) return 0;
    int total = 0;
    for (std::size_t i = 0; i < count; ++i) {
        const Glyph* g = e.GlyphFor(*r, text[i]);
        int advance = g != nullptr ? g->advance : 0;
        if (advances != nullptr) (*advances)[i] = advance;
        total += advance;
    }
    return total;
}

int DrawGlyphs(const LOGFONTW& font, const Target& target, const RECT& clip, int x, int baseline,
               const wchar_t* text, std::size_t count, std::uint32_t color) {
    Engine& e = Engine::Instance();
    std::lock_guard lock(e.mutex);
    e.TrimGlyphCache();
    Resolved* r = e.Resolve(font);
    if (r == nullptr || text == nullptr) return 0;
    // The caller's clip is narrowed to the target's bounds, so no pixel outside the surface is
    // touched.
    const RECT c = Intersect(clip, target.clip);
    Surface& s = *target.surface;
    const int start = x;
    for (std::size_t i = 0; i < count; ++i) {
        const Glyph* g = e.GlyphFor(*r, text[i]);
        if (g == nullptr) continue;
        const int gx = x + g->left;
        const int gy = baseline - g->top;
        for (int row = 0; row < g->rows; ++row) {
            const int py = gy + row;
            if (py < c.top || py >= c.bottom) continue;
            for (int col = 0; col < g->width; ++col) {
                const int px = gx + col;
                if (px < c.left || px >= c.right) continue;
                std::uint8_t cov = g->coverage[static_cast<size_t>(row) * static_cast<size_t>(g->width) +
                                               static_cast<size_t>(col)];
                // Pixels with zero coverage are neither read nor written.
                if (cov != 0) s.At(px, py) = Blend(s.At(px, py), color, cov);
            }
        }
        x += g->advance;
    }
    // Line thickness is em / 14, at least 1: em 12 gives 1 and em 28 gives 2. Both lines span the
    // whole run, from the start to the final pen position.
    const int thickness = std::max(1, r->em / 14);
    if (font.lfUnderline != 0) {
        int y = baseline + std::max(1, r->metrics.descent / 2);
        FillArea(Target{target.surface, c, nullptr}, RECT{start, y, x, y + thickness}, color);
    }
    if (font.lfStrikeOut != 0) {
        // The strike-out sits 3/10 of the em above the baseline, at least 1; em 12 puts it 3
        // pixels up.
        int y = baseline - std::max(1, r->em * 3 / 10);
        FillArea(Target{target.surface, c, nullptr}, RECT{start, y, x, y + thickness}, color);
    }
    // The total advance is returned, which DrawTextW uses to place the ellipsis dots.
    return x - start;
}

LOGFONTW FontOf(const DcState& state) {
    if (state.font) return state.font->logfont;
    LOGFONTW lf{};
    // With no font selected, the default is an 11-pixel em (negative height), normal weight and an
    // empty face name.
    lf.lfHeight = -11;
    lf.lfWeight = FW_NORMAL;
    return lf;
}

}  // namespace lumiro::platform::gdi
