// Printer addresses from the connect dialog: what is accepted and how it is taken apart, what is
// refused (malformed addresses, control characters, names CUPS could not carry), percent-encoding,
// the Windows-style name and its way back, and queue names within CUPS's rules.
#include <gtest/gtest.h>

#include <cstdlib>
#include <string>

#include "printing/cups_limits.h"
#include "printing/print_jobs.h"
#include "printing/printer_address.h"

namespace {

using lumiro::printing::PrinterAddress;

TEST(PrinterAddress, TakesApartWellFormedAddresses) {
    const struct {
        const wchar_t* url;
        const char* host;
        int port;
        const char* name;
    } cases[] = {
        {L"http://192.168.0.1:631/printers/Office Printer", "192.168.0.1", 631, "Office Printer"},
        {L"http://10.0.0.255:65535/printers/P", "10.0.0.255", 65535, "P"},
        {L"ipp://10.77.0.1:1/printers/사무실 프린터", "10.77.0.1", 1, "사무실 프린터"},
        {L"http://0.0.0.0:80/printers/a%20b", "0.0.0.0", 80, "a%20b"},
    };
    for (const auto& c : cases) {
        PrinterAddress a;
        ASSERT_TRUE(lumiro::printing::ParsePrinterAddress(c.url, &a)) << c.name;
        EXPECT_EQ(a.host, c.host);
        EXPECT_EQ(a.port, c.port);
        EXPECT_EQ(a.name, c.name);
    }
}

TEST(PrinterAddress, RefusesWhatIsNotAPrinterAddress) {
    const wchar_t* const cases[] = {
        L"", L"http://", L"http://192.168.0.1/printers/P", L"http://192.168.0.1:/printers/P",
        L"http://192.168.0.1:0/printers/P", L"http://192.168.0.1:65536/printers/P", L"http://192.168.0.1:0631/printers/P",
        L"http://192.168.0.1:+631/printers/P", L"http://192.168.0.1:631x/printers/P", L"http://192.168.0.1:631/printers/",
        L"http://192.168.0.1:631/printer/P", L"http://192.168.0.1:631/printers", L"http://192.168.0.01:631/printers/P",
        L"http://192.168.0:631/printers/P", L"http://192.168.0.1.2:631/printers/P", L"http://256.1.1.1:631/printers/P",
        L"http://host:631/printers/P", L"http://[::1]:631/printers/P", L"https://192.168.0.1:631/printers/P",
        L"HTTP://192.168.0.1:631/printers/P", L"http://user@192.168.0.1:631/printers/P",
        L"http://192.168.0.1:631/printers/P/jobs", L"http://192.168.0.1:631/printers/P?x=1",
        L"http://192.168.0.1:631/printers/P#x", L"http://192.168.0.1:631/printers/P\r\nHost: x",
        L"http://192.168.0.1:631/printers/P\tQ", L"http://192.168.0.1:631/printers/P\x7f",
        L"http://192.168.0.1:631/printers/P\x85", L"http://192.168.0.1:631/printers/P\xD800",
    };
    for (const wchar_t* url : cases) {
        PrinterAddress a;
        EXPECT_FALSE(lumiro::printing::ParsePrinterAddress(url, &a)) << static_cast<const void*>(url);
    }
    PrinterAddress a;
    const std::wstring longest = L"http://1.2.3.4:5/printers/" + std::wstring(lumiro::printing::PRINTER_NAME_MAX, L'n');
    EXPECT_TRUE(lumiro::printing::ParsePrinterAddress(longest, &a));
    EXPECT_FALSE(lumiro::printing::ParsePrinterAddress(longest + L"n", &a));
    // 43 Hangul letters are 129 bytes of UTF-8: past CUPS's limit although only 43 characters.
    EXPECT_FALSE(lumiro::printing::ParsePrinterAddress(L"http://1.2.3.4:5/printers/" + std::wstring(43, L'가'), &a));
}

TEST(PrinterAddress, EncodesTheNameAndMapsTheWindowsNameBack) {
    PrinterAddress a;
    ASSERT_TRUE(lumiro::printing::ParsePrinterAddress(L"http://10.0.0.1:631/printers/사무실 A%B~_-.", &a));
    EXPECT_EQ(lumiro::printing::DeviceUriFor(a),
              "ipp://10.0.0.1:631/printers/%EC%82%AC%EB%AC%B4%EC%8B%A4%20A%25B~_-.");
    EXPECT_EQ(lumiro::printing::WindowsNameFor(a), L"\\\\10.0.0.1:631\\사무실 A%B~_-.");
    for (const std::wstring& name : {lumiro::printing::WindowsNameFor(a), std::wstring(L"10.0.0.1:631\\사무실 A%B~_-.")}) {
        PrinterAddress back;
        ASSERT_TRUE(lumiro::printing::ParseWindowsName(name, &back));
        EXPECT_EQ(back.host, a.host);
        EXPECT_EQ(back.port, a.port);
        EXPECT_EQ(back.name, a.name);
    }
    PrinterAddress none;
    EXPECT_FALSE(lumiro::printing::ParseWindowsName(L"\\\\", &none));
    EXPECT_FALSE(lumiro::printing::ParseWindowsName(L"\\\\10.0.0.1:631\\", &none));
    EXPECT_FALSE(lumiro::printing::ParseWindowsName(L"\\\\10.0.0.1\\P", &none));
}

TEST(PrinterAddress, QueueNamesKeepToCupsRules) {
    const struct {
        std::string in;
        std::string out;
    } cases[] = {
        {"Office Printer", "Office_Printer"},
        {"a/b#c\\d?e'f\"g", "a_b_c_d_e_f_g"},
        {"\x7f", "_"},
        {"", "printer"},
        {"사", "___"},
        {std::string(200, 'x'), std::string(lumiro::printing::PRINTER_NAME_MAX, 'x')},
    };
    for (const auto& c : cases) EXPECT_EQ(lumiro::printing::QueueNameFor(c.in), c.out) << c.in;
}

}  // namespace

// The test page the wizard prints is always CUPS's own, whatever the environment says.
TEST(TestSettingsTest, TheTestPageIsCupsOwnWhateverCupsDatadirSays) {
    ::setenv("CUPS_DATADIR", "/tmp/lumiro-chosen-by-the-person", 1);
    EXPECT_EQ("/usr/share/cups/data/testprint", lumiro::printing::CupsTestPageFile());
    ::unsetenv("CUPS_DATADIR");
}

// A device URI may carry "user:password@" (a queue set up by hand): the trace shows it without.
TEST(TraceUri, ShowsAUriWithoutItsUserAndPassword) {
    const struct {
        const char* uri;
        const char* traced;
    } cases[] = {
        {"ipp://user:secret@10.0.0.1:631/printers/P", "ipp://10.0.0.1:631/printers/P"},
        {"ipp://user@10.0.0.1/printers/P", "ipp://10.0.0.1/printers/P"},
        {"ipp://a@b:c@10.0.0.1", "ipp://10.0.0.1"},
        {"ipp://10.0.0.1:631/printers/P@home", "ipp://10.0.0.1:631/printers/P@home"},  // '@' in the path stays
        {"ipp://localhost/printers/Office_Printer", "ipp://localhost/printers/Office_Printer"},
        {"not a uri @ all", "not a uri @ all"},
    };
    for (const auto& c : cases) EXPECT_EQ(lumiro::printing::UriForTrace(c.uri), c.traced) << c.uri;
}
