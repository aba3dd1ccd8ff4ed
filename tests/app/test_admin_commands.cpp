// What --add accepts as a box: a MAC address or a dotted IPv4 address, nothing else.
#include <gtest/gtest.h>

#include <string>

#include "app/admin_commands.h"

namespace {

TEST(AdminCommandsTest, TheBoxIsNamedByItsMacOrItsIpAddress) {
    // Each row gives the text, whether ParseBoxWanted accepts it, whether it names the box by MAC,
    // and the IP it should leave; rejected rows cover wrong group counts, an octet above 255, a
    // trailing space and empty text.
    const struct {
        const char* text;
        bool ok;
        bool by_mac;
        const char* ip;
    } cases[] = {
        {"02:4c:10:00:00:01", true, true, ""},
        {"02-4C-10-00-00-01", true, true, ""},
        {"192.168.0.20", true, false, "192.168.0.20"},
        {"02:4c:10:00:00", false, false, ""},
        {"02:4c:10:00:00:01:ff", false, false, ""},
        {"192.168.0", false, false, ""},
        {"256.1.1.1", false, false, ""},
        {"192.168.0.20 ", false, false, ""},
        {"box-1", false, false, ""},
        {"", false, false, ""},
    };
    for (const auto& c : cases) {
        BoxWanted wanted;
        EXPECT_EQ(ParseBoxWanted(c.text, &wanted), c.ok) << c.text;
        if (!c.ok) continue;
        EXPECT_EQ(wanted.by_mac, c.by_mac) << c.text;
        EXPECT_EQ(wanted.ip, c.ip) << c.text;
        // Both MAC spellings end in 01, so the last byte must read 0x01 whether colons or dashes
        // and lower or upper case hex were used.
        if (c.by_mac) {
            EXPECT_EQ(wanted.mac[5], 0x01) << c.text;
        }
    }
}

}  // namespace
