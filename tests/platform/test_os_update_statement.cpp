// The update statement's reader: what the writer makes reads back field by field (golden text with
// a comment per line), and every text that strays from the format by one byte is refused.
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "platform/os/update_statement.h"

namespace {

using lumiro::platform::ParseUpdateStatement;
using lumiro::platform::SignedUpdateStatement;
using lumiro::platform::UpdateKind;
using lumiro::platform::UpdateStatement;

// Lowercase hex of the bytes 00, 11, …, ff, twice over, which is what the first test builds with
// (i % 16) * 0x11.
const std::string HASH = "00112233445566778899aabbccddeeff00112233445566778899aabbccddeeff";
const std::string SIGNATURE = std::string(85, 'A') + "A==";  // base64 of 64 zero bytes

// The signed part: every line up to the signature line, which is appended separately.
const std::string GOLDEN_LINES =
    "lumiro-update-statement 1\n"  // the format
    "program lumiro-wizard\n"      // whose update
    "version 1.05\n"               // the version text as offered
    "kind program\n"               // a program to run
    "size 4096\n"                  // bytes
    "sha256 " + HASH + "\n";       // of the whole file

TEST(UpdateStatementTest, TheWritersLinesReadBackFieldByField) {
    UpdateStatement claims;
    claims.program = "lumiro-wizard";
    claims.version = "1.05";
    claims.size = 4096;
    // For example i = 0 gives 0x00, i = 1 gives 0x11 and i = 15 gives 0xff, then the pattern
    // repeats: the 32 bytes whose hex is HASH.
    for (std::size_t i = 0; i < sizeof claims.sha256; ++i) claims.sha256[i] = static_cast<unsigned char>((i % 16) * 0x11);
    // kind is left at its default, which the writer prints as "kind program"; the writer emits no
    // signature line.
    EXPECT_EQ(GOLDEN_LINES, lumiro::platform::UpdateStatementLines(claims));

    SignedUpdateStatement read;
    // signed_part must be exactly the writer's lines, the bytes the signature is checked against.
    ASSERT_TRUE(ParseUpdateStatement(GOLDEN_LINES + "signature " + SIGNATURE + "\n", &read));
    EXPECT_EQ(read.signed_part, GOLDEN_LINES);
    EXPECT_EQ(read.statement.program, "lumiro-wizard");
    EXPECT_EQ(read.statement.version, "1.05");
    EXPECT_EQ(read.statement.kind, UpdateKind::Program);
    // A program statement has no architecture and reads back as empty.
    EXPECT_EQ(read.statement.architecture, "");
    EXPECT_EQ(read.statement.size, 4096);
    EXPECT_EQ(0, std::memcmp(read.statement.sha256, claims.sha256, sizeof claims.sha256));
    // SIGNATURE decodes to 64 zero bytes.
    for (const unsigned char byte : read.signature) EXPECT_EQ(byte, 0);

    claims.kind = UpdateKind::DebianPackage;
    claims.architecture = "amd64";
    // Leading blanks and non-ASCII bytes in the version come back as given, neither trimmed nor
    // refused.
    claims.version = "  1.1 베타";
    const std::string package = lumiro::platform::UpdateStatementLines(claims);
    // No line break after the signature here, so the final one is optional; two line breaks are
    // refused below.
    ASSERT_TRUE(ParseUpdateStatement(package + "signature " + SIGNATURE, &read));
    EXPECT_EQ(read.statement.kind, UpdateKind::DebianPackage);
    EXPECT_EQ(read.statement.architecture, "amd64");
    EXPECT_EQ(read.statement.version, "  1.1 베타");
    EXPECT_EQ(read.signed_part, package);
}

// Each case changes the golden statement in one place.
TEST(UpdateStatementTest, EveryStrayFromTheFormatIsRefused) {
    // Replaces the first place where from occurs in the full signed golden text; if from is
    // missing, the test fails at once and the unchanged text would then parse, failing its case
    // too.
    const auto with = [](const std::string& from, const std::string& to) {
        std::string text = GOLDEN_LINES + "signature " + SIGNATURE + "\n";
        const std::size_t at = text.find(from);
        EXPECT_NE(at, std::string::npos) << from;
        return at == std::string::npos ? text : text.replace(at, from.size(), to);
    };
    // Lengths are tried just past their bounds (a name of 65 bytes, a version of 256, an
    // architecture of 33, a size of 268435457); the shown code proves only the size bound itself
    // accepted, below.
    const struct Case {
        const char* name;
        std::string text;
    } cases[] = {
        {"another revision", with("statement 1", "statement 2")},
        {"lines swapped", with("version 1.05\nkind program\n", "kind program\nversion 1.05\n")},
        {"a line left out", with("kind program\n", "")},
        {"a line twice", with("size 4096\n", "size 4096\nsize 4096\n")},
        {"an unknown line", with("size 4096\n", "size 4096\nnote hello\n")},
        {"a blank line", with("kind program\n", "kind program\n\n")},
        {"two blanks after a key", with("program lumiro", "program  lumiro")},
        {"a tab for the blank", with("program lumiro", "program\tlumiro")},
        {"a CR", with("program lumiro-wizard\n", "program lumiro-wizard\r\n")},
        {"a capital in the name", with("lumiro-wizard", "Lumiro-wizard")},
        {"a slash in the name", with("lumiro-wizard", "lumiro/wizard")},
        {"an empty name", with("program lumiro-wizard", "program ")},
        {"a name of 65 bytes", with("lumiro-wizard", std::string(65, 'a'))},
        {"an empty version", with("version 1.05", "version ")},
        {"a version of 256 bytes", with("version 1.05", "version " + std::string(256, '1'))},
        {"a control character in the version", with("1.05", std::string("1.0\x01", 4))},
        {"a NUL in the version", with("1.05", std::string("1.0\0", 4))},
        {"an unknown kind", with("kind program", "kind script")},
        {"a package without architecture", with("kind program", "kind deb ")},
        {"an architecture with a capital", with("kind program", "kind deb AMD64")},
        {"an architecture of 33 bytes", with("kind program", "kind deb " + std::string(33, 'a'))},
        {"size 0", with("size 4096", "size 0")},
        {"a leading zero", with("size 4096", "size 04096")},
        {"a negative size", with("size 4096", "size -4096")},
        {"a size with a sign", with("size 4096", "size +4096")},
        {"a size beyond the limit", with("size 4096", "size 268435457")},
        {"a size of 13 digits", with("size 4096", "size 1000000000000")},
        {"a size with letters", with("size 4096", "size 4k")},
        {"upper-case hex", with(HASH, "00112233445566778899AABBCCDDEEFF00112233445566778899aabbccddeeff")},
        {"63 hex digits", with(HASH, HASH.substr(1))},
        {"65 hex digits", with(HASH, HASH + "0")},
        {"a non-hex digit", with(HASH, "g" + HASH.substr(1))},
        {"signature of 63 bytes", with(SIGNATURE, std::string(84, 'A'))},
        {"signature not base64", with(SIGNATURE, std::string(86, '-') + "==")},
        {"no signature", GOLDEN_LINES},
        {"two line breaks at the end", GOLDEN_LINES + "signature " + SIGNATURE + "\n\n"},
        {"text after the signature", GOLDEN_LINES + "signature " + SIGNATURE + "\nmore\n"},
        {"a signature line with a CR", GOLDEN_LINES + "signature " + SIGNATURE + "\r\n"},
        {"longer than any statement", GOLDEN_LINES + "signature " + SIGNATURE + std::string(1024, 'A')},
        {"empty", ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // A fresh result for each case, so no case sees what an earlier one left.
        SignedUpdateStatement read;
        EXPECT_FALSE(ParseUpdateStatement(c.text, &read));
    }
    SignedUpdateStatement read;
    // 268435456 is 2^28, the largest size accepted; one more is refused above.
    EXPECT_TRUE(ParseUpdateStatement(with("size 4096", "size 268435456"), &read)) << "the size limit itself";
    // A null result pointer makes the parse fail.
    EXPECT_FALSE(ParseUpdateStatement(GOLDEN_LINES, nullptr));
}

}  // namespace
