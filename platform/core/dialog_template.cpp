// Reading the text form of dialog templates: a small tokenizer and the statement parser.
#include "platform/core/dialog_template.h"

#include <cctype>
#include <cstdint>
#include <optional>

#include "platform/core/dialog_names.h"
#include "platform/core/window_styles.h"

namespace lumiro::platform {
namespace {

// Caps on what a template may hold: Parse rejects the 1001st control, and a string fails once it
// already holds 32767 characters and another follows.
inline constexpr size_t MAX_ITEMS = 1000;
inline constexpr size_t MAX_STRING = 32767;

// Begin and End stand for both the braces and the words BEGIN and END; Eof is what Next yields
// once the text is used up.
enum class Tok { Word, Number, String, Comma, Bar, Begin, End, Eof };

struct Token {
    Tok kind = Tok::Eof;
    std::string word;      // Word
    long long number = 0;  // Number
    std::wstring text;     // String
    int line = 1;
};

// Appends one code point read from UTF-8; false on a malformed or overlong sequence.
bool DecodeUtf8(std::string_view s, size_t* pos, std::wstring* out) {
    // The lead byte gives the count of continuation bytes and its payload bits: 0xxxxxxx has none,
    // 110xxxxx one, 1110xxxx two and 11110xxx three. A stray continuation byte, or 0xF8 and above,
    // fails.
    const auto b0 = static_cast<unsigned char>(s[*pos]);
    int extra;
    uint32_t cp;
    if (b0 < 0x80) {
        extra = 0;
        cp = b0;
    } else if ((b0 & 0xE0) == 0xC0) {
        extra = 1;
        cp = b0 & 0x1F;
    } else if ((b0 & 0xF0) == 0xE0) {
        extra = 2;
        cp = b0 & 0x0F;
    } else if ((b0 & 0xF8) == 0xF0) {
        extra = 3;
        cp = b0 & 0x07;
    } else {
        return false;
    }
    // All continuation bytes must lie inside the text: a three-byte lead at index 8 of a 10-byte
    // text fails, since 8 + 2 >= 10.
    if (*pos + static_cast<size_t>(extra) >= s.size()) return false;
    for (int i = 1; i <= extra; ++i) {
        const auto b = static_cast<unsigned char>(s[*pos + i]);
        if ((b & 0xC0) != 0x80) return false;
        cp = (cp << 6) | (b & 0x3F);
    }
    static const uint32_t min_for[] = {0, 0x80, 0x800, 0x10000};
    // Rejects overlong forms, values past U+10FFFF and surrogate halves; for example C0 80 decodes
    // to 0, below the 0x80 that a two-byte form needs.
    if (cp < min_for[extra] || cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF)) return false;
    // The position moves past the sequence only on success, so after a failure it still points at
    // the lead byte.
    out->push_back(static_cast<wchar_t>(cp));
    *pos += static_cast<size_t>(extra) + 1;
    return true;
}

class Lexer {
public:
    explicit Lexer(std::string_view text) : m_strText(text) {}

    bool Next(Token* tok, std::string* error) {
        SkipBlanks();
        *tok = Token{};
        tok->line = m_nLine;
        // At the end of the text the reset token is already Eof, so running out of input is not an
        // error here.
        if (m_nPos >= m_strText.size()) return true;
        const char c = m_strText[m_nPos];
        if (c == ',') return Single(Tok::Comma, tok);
        if (c == '|') return Single(Tok::Bar, tok);
        if (c == '{') return Single(Tok::Begin, tok);
        if (c == '}') return Single(Tok::End, tok);
        if (c == '"') return ReadString(tok, error);
        // A '-' always starts a number, so a minus not followed by digits fails as a malformed
        // number.
        if (c == '-' || (c >= '0' && c <= '9')) return ReadNumber(tok, error);
        // Words are case-sensitive: only upper-case BEGIN and END become block tokens, and "begin"
        // stays a Word.
        if (c == '_' || (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z')) {
            const size_t start = m_nPos;
            while (m_nPos < m_strText.size() && (m_strText[m_nPos] == '_' || std::isalnum(static_cast<unsigned char>(m_strText[m_nPos])))) {
                ++m_nPos;
            }
            tok->kind = Tok::Word;
            tok->word = std::string(m_strText.substr(start, m_nPos - start));
            if (tok->word == "BEGIN") tok->kind = Tok::Begin;
            if (tok->word == "END") tok->kind = Tok::End;
            return true;
        }
        *error = std::string("unexpected character '") + c + "'";
        return false;
    }

private:
    bool Single(Tok kind, Token* tok) {
        tok->kind = kind;
        ++m_nPos;
        return true;
    }

    // Skips spaces, tabs, carriage returns and newlines (counting lines), and comments from '#' or
    // '//' to the end of the line. The newline that ends a comment is left for the next pass, so
    // it is still counted.
    void SkipBlanks() {
        while (m_nPos < m_strText.size()) {
            const char c = m_strText[m_nPos];
            if (c == '\n') {
                ++m_nLine;
                ++m_nPos;
            } else if (c == ' ' || c == '\t' || c == '\r') {
                ++m_nPos;
            } else if (c == '#' || (c == '/' && m_nPos + 1 < m_strText.size() && m_strText[m_nPos + 1] == '/')) {
                while (m_nPos < m_strText.size() && m_strText[m_nPos] != '\n') ++m_nPos;
            } else {
                break;
            }
        }
    }

    bool ReadNumber(Token* tok, std::string* error) {
        bool negative = false;
        if (m_strText[m_nPos] == '-') {
            negative = true;
            ++m_nPos;
        }
        int base = 10;
        // A 0x or 0X prefix, after an optional minus, switches to hex, so "-0x10" reads as -16. A
        // bare "0x" has no digits and fails as malformed.
        if (m_nPos + 1 < m_strText.size() && m_strText[m_nPos] == '0' && (m_strText[m_nPos + 1] == 'x' || m_strText[m_nPos + 1] == 'X')) {
            base = 16;
            m_nPos += 2;
        }
        long long value = 0;
        int digits = 0;
        while (m_nPos < m_strText.size()) {
            const char c = m_strText[m_nPos];
            int d;
            if (c >= '0' && c <= '9') d = c - '0';
            else if (base == 16 && c >= 'a' && c <= 'f') d = c - 'a' + 10;
            else if (base == 16 && c >= 'A' && c <= 'F') d = c - 'A' + 10;
            else break;
            value = value * base + d;
            // Checked after every digit, so the value never exceeds 16 times the limit and cannot
            // overflow. 0xFFFFFFFF is the largest magnitude, and 0x100000000 fails on its ninth
            // digit.
            if (value > 0xFFFFFFFFLL) {
                *error = "number too large";
                return false;
            }
            ++digits;
            ++m_nPos;
        }
        // A trailing L or l is accepted and ignored.
        if (m_nPos < m_strText.size() && (m_strText[m_nPos] == 'L' || m_strText[m_nPos] == 'l')) ++m_nPos;
        if (digits == 0) {
            *error = "malformed number";
            return false;
        }
        tok->kind = Tok::Number;
        tok->number = negative ? -value : value;
        return true;
    }

    // The only escapes are \n, \t, \r, \" and \\; any other fails. A newline, or a backslash as
    // the last character of the text, ends the scan and is reported as an unterminated string.
    bool ReadString(Token* tok, std::string* error) {
        ++m_nPos;
        tok->kind = Tok::String;
        while (m_nPos < m_strText.size()) {
            const char c = m_strText[m_nPos];
            if (c == '"') {
                ++m_nPos;
                return true;
            }
            if (c == '\n') break;
            // The length is checked before each character is added, so exactly 32767 characters
            // pass and a 32768th fails.
            if (tok->text.size() >= MAX_STRING) {
                *error = "string too long";
                return false;
            }
            if (c == '\\') {
                if (m_nPos + 1 >= m_strText.size()) break;
                const char e = m_strText[m_nPos + 1];
                const wchar_t mapped = e == 'n' ? L'\n' : e == 't' ? L'\t' : e == 'r' ? L'\r' : e == '"' ? L'"' : e == '\\' ? L'\\' : 0;
                if (mapped == 0) {
                    *error = std::string("unknown escape \\") + e;
                    return false;
                }
                tok->text.push_back(mapped);
                m_nPos += 2;
                continue;
            }
            if (!DecodeUtf8(m_strText, &m_nPos, &tok->text)) {
                *error = "string is not valid UTF-8";
                return false;
            }
        }
        *error = "unterminated string";
        return false;
    }

    std::string_view m_strText;
    size_t m_nPos = 0;
    int m_nLine = 1;
};

// A recursive-descent parser over the lexer's tokens. m_tok holds the token not yet consumed, and
// each Read helper consumes what it accepts and advances past it.
class Parser {
public:
    Parser(std::string_view text, DialogTemplateError* error) : m_lexer(text), m_pError(error) {}

    bool Parse(DialogTemplate* out) {
        if (!Advance()) return false;
        // An optional leading number is skipped, and DIALOG and DIALOGEX are read the same way.
        if (m_tok.kind == Tok::Number) {
            if (!Advance()) return false;
        }
        if (m_tok.kind != Tok::Word || (m_tok.word != "DIALOGEX" && m_tok.word != "DIALOG")) {
            return Fail("expected DIALOGEX");
        }
        if (!Advance()) return false;
        int rect[4];
        // The dialog rectangle follows the keyword with no comma before x, as in "DIALOGEX 0, 0,
        // 200, 100".
        if (!ReadRect(rect, true)) return false;
        out->x = rect[0];
        out->y = rect[1];
        out->cx = rect[2];
        out->cy = rect[3];
        bool have_style = false;
        // Header statements may come in any order and may repeat; a later STYLE or CAPTION
        // replaces the earlier one. The loop stops at the first token that is not a word, which
        // must be BEGIN.
        while (m_tok.kind == Tok::Word) {
            const std::string word = m_tok.word;
            if (!Advance()) return false;
            if (word == "STYLE") {
                if (!ReadStyle(0, &out->style)) return false;
                have_style = true;
            } else if (word == "EXSTYLE") {
                if (!ReadStyle(0, &out->ex_style)) return false;
            } else if (word == "CAPTION") {
                if (!ReadString(&out->caption)) return false;
            } else if (word == "CLASS") {
                if (!ReadString(&out->class_name)) return false;
            } else if (word == "FONT") {
                if (!ReadFont(out)) return false;
            } else {
                return Fail("unknown statement " + word);
            }
        }
        // Without STYLE the dialog gets WS_POPUP | WS_BORDER | WS_SYSMENU; with it, only the bits
        // given. A FONT statement then adds DS_SETFONT whether or not STYLE named it, even after
        // NOT DS_SETFONT.
        if (!have_style) out->style = WS_POPUP | WS_BORDER | WS_SYSMENU;
        if (!out->font_face.empty()) out->style |= DS_SETFONT;
        if (m_tok.kind != Tok::Begin) return Fail("expected BEGIN");
        if (!Advance()) return false;
        while (m_tok.kind == Tok::Word) {
            // The count is checked before the next item is read, so at most 1000 controls are
            // accepted.
            if (out->items.size() >= MAX_ITEMS) return Fail("too many controls");
            DialogItemTemplate item;
            if (!ReadItem(&item)) return false;
            out->items.push_back(std::move(item));
        }
        if (m_tok.kind != Tok::End) return Fail("expected a control statement or END");
        if (!Advance()) return false;
        if (m_tok.kind != Tok::Eof) return Fail("text after END");
        return true;
    }

private:
    bool Advance() {
        std::string error;
        if (!m_lexer.Next(&m_tok, &error)) return Fail(error);
        return true;
    }

    bool Fail(const std::string& message) {
        // Keeps only the first message given. The line is that of the current token, which for a
        // lexer error is the line where the bad token begins.
        if (m_pError != nullptr && m_pError->message.empty()) *m_pError = DialogTemplateError{m_tok.line, message};
        return false;
    }

    bool Expect(Tok kind, const char* what) {
        if (m_tok.kind != kind) return Fail(std::string("expected ") + what);
        return Advance();
    }

    // A word here must be a command id name, so IDOK or IDC_STATIC may stand wherever a number is
    // read, even in a rectangle. It becomes a Number token before the range check.
    bool ReadInt(long long min, long long max, const char* what, long long* out) {
        if (m_tok.kind == Tok::Word) {
            const std::optional<long long> named = LookupDialogId(m_tok.word);
            if (!named) return Fail("unknown name " + m_tok.word);
            m_tok.kind = Tok::Number;
            m_tok.number = *named;
        }
        if (m_tok.kind != Tok::Number) return Fail(std::string("expected ") + what);
        if (m_tok.number < min || m_tok.number > max) return Fail(std::string(what) + " out of range");
        *out = m_tok.number;
        return Advance();
    }

    bool ReadRect(int* rect, bool first_without_comma) {
        static const char* const names[] = {"x", "y", "width", "height"};
        for (int i = 0; i < 4; ++i) {
            if (i > 0 || !first_without_comma) {
                if (!Expect(Tok::Comma, "','")) return false;
            }
            long long v;
            // x and y may be -32768 to 32767; width and height 0 to 32767.
            if (!ReadInt(i < 2 ? -32768 : 0, 32767, names[i], &v)) return false;
            rect[i] = static_cast<int>(v);
        }
        return true;
    }

    bool ReadString(std::wstring* out) {
        if (m_tok.kind != Tok::String) return Fail("expected a string");
        *out = m_tok.text;
        return Advance();
    }

    // Items joined by '|' are applied left to right onto base: a name or number ORs its bits in,
    // and NOT clears them. For example, a CONTROL whose base is WS_CHILD | WS_VISIBLE and whose
    // style reads "BS_AUTOCHECKBOX | NOT WS_VISIBLE" ends as WS_CHILD | 0x3.
    bool ReadStyle(DWORD base, DWORD* out) {
        DWORD value = base;
        for (;;) {
            bool negate = false;
            if (m_tok.kind == Tok::Word && m_tok.word == "NOT") {
                negate = true;
                if (!Advance()) return false;
            }
            DWORD bits;
            if (m_tok.kind == Tok::Word) {
                const std::optional<DWORD> named = LookupStyleName(m_tok.word);
                if (!named) return Fail("unknown style " + m_tok.word);
                bits = *named;
            } else if (m_tok.kind == Tok::Number) {
                // Numbers from -0x80000000 to 0xFFFFFFFF are taken as 32-bit patterns, so -1 sets
                // every bit.
                if (m_tok.number < -0x80000000LL || m_tok.number > 0xFFFFFFFFLL) return Fail("style out of range");
                bits = static_cast<DWORD>(m_tok.number);
            } else {
                return Fail("expected a style");
            }
            value = negate ? (value & ~bits) : (value | bits);
            if (!Advance()) return false;
            if (m_tok.kind != Tok::Bar) break;
            if (!Advance()) return false;
        }
        *out = value;
        return true;
    }

    bool ReadFont(DialogTemplate* out) {
        long long size;
        // The form is size, "face" [, weight [, italic [, charset]]]: size 1 to 200, a non-empty
        // face, weight 0 to 1000, italic 0 or 1, charset 0 to 255. Fields left out become 0.
        if (!ReadInt(1, 200, "font size", &size)) return false;
        if (!Expect(Tok::Comma, "','")) return false;
        if (!ReadString(&out->font_face)) return false;
        if (out->font_face.empty()) return Fail("empty font name");
        out->point_size = static_cast<int>(size);
        long long extra[3] = {0, 0, 0};
        static const long long maxima[3] = {1000, 1, 255};
        static const char* const names[3] = {"font weight", "italic flag", "character set"};
        for (int i = 0; i < 3 && m_tok.kind == Tok::Comma; ++i) {
            if (!Advance()) return false;
            if (!ReadInt(0, maxima[i], names[i], &extra[i])) return false;
        }
        out->weight = static_cast<int>(extra[0]);
        out->italic = extra[1] != 0;
        out->charset = static_cast<int>(extra[2]);
        return true;
    }

    bool ReadId(int* id) {
        long long v;
        if (!ReadInt(-1, 65535, "control id", &v)) return false;
        *id = static_cast<int>(v);
        return true;
    }

    // A quoted class name is used as written; a bare word must be one of the known class words, so
    // EDIT becomes "Edit".
    bool ReadClass(std::wstring* out) {
        if (m_tok.kind == Tok::String) return ReadString(out);
        if (m_tok.kind == Tok::Word) {
            const std::optional<std::wstring> named = LookupClassWord(m_tok.word);
            if (!named) return Fail("unknown class " + m_tok.word);
            *out = *named;
            return Advance();
        }
        return Fail("expected a class");
    }

    // [, style [, exstyle]] after the rectangle of the short control statements.
    bool ReadOptionalStyles(DialogItemTemplate* item) {
        if (m_tok.kind != Tok::Comma) return true;
        if (!Advance()) return false;
        if (!ReadStyle(item->style, &item->style)) return false;
        if (m_tok.kind != Tok::Comma) return true;
        if (!Advance()) return false;
        return ReadStyle(0, &item->ex_style);
    }

    bool ReadItem(DialogItemTemplate* item) {
        const std::string word = m_tok.word;
        const std::optional<ControlStatement> kind = LookupControlStatement(word);
        if (!kind) return Fail("unknown control statement " + word);
        if (!Advance()) return false;
        item->class_name = kind->class_name;
        // Every control is a visible child with the statement's defaults added, and a style
        // written in the statement is ORed onto them rather than replacing them. For example,
        // EDITTEXT 101, 10, 10, 50, 14, ES_AUTOHSCROLL gives WS_CHILD | WS_VISIBLE | WS_BORDER |
        // WS_TABSTOP | 0x80.
        item->style = WS_CHILD | WS_VISIBLE | kind->default_style;
        int rect[4];
        // CONTROL reads text, id, class and style, then the rectangle and an optional extended
        // style; the short statements read optional text, the id, the rectangle and then optional
        // style and extended style.
        if (kind->generic) {
            if (!ReadString(&item->text) || !Expect(Tok::Comma, "','") || !ReadId(&item->id)) return false;
            if (!Expect(Tok::Comma, "','") || !ReadClass(&item->class_name)) return false;
            if (!Expect(Tok::Comma, "','") || !ReadStyle(item->style, &item->style)) return false;
            if (!ReadRect(rect, false)) return false;
            if (m_tok.kind == Tok::Comma) {
                if (!Advance() || !ReadStyle(0, &item->ex_style)) return false;
            }
        } else {
            if (kind->has_text) {
                if (!ReadString(&item->text) || !Expect(Tok::Comma, "','")) return false;
            }
            if (!ReadId(&item->id) || !ReadRect(rect, false) || !ReadOptionalStyles(item)) return false;
        }
        item->x = rect[0];
        item->y = rect[1];
        item->cx = rect[2];
        item->cy = rect[3];
        return true;
    }

    Lexer m_lexer;
    DialogTemplateError* m_pError;
    Token m_tok;
};

}  // namespace

// Parses into a local template and copies it to out only on success, so a failed parse leaves out
// as it was. The error, if given, is cleared first and then holds the first failure's line and
// message.
bool ParseDialogTemplate(std::string_view text, DialogTemplate* out, DialogTemplateError* error) {
    if (out == nullptr) return false;
    if (error != nullptr) *error = DialogTemplateError{};
    DialogTemplate result;
    Parser parser(text, error);
    if (!parser.Parse(&result)) return false;
    *out = std::move(result);
    return true;
}

}  // namespace lumiro::platform
