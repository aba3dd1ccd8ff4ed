// Printer addresses as the connect dialog receives them ("http://IP:PORT/printers/NAME", unescaped)
// and the names the spooler derives from them: the IPP device URI for CUPS, the CUPS queue name and
// the Windows-style connection name "\\IP:PORT\NAME". Pure text work, no CUPS calls.
#pragma once

#include <string>
#include <string_view>

namespace lumiro::platform {

// The longest printer name (in UTF-8 bytes) taken from an address; CUPS keeps names under 128 bytes.
inline constexpr size_t PRINTER_NAME_MAX = 127;

// A checked address: a dotted IPv4 address, a port 1..65535 and the printer's name as UTF-8
// (blanks and non-ASCII letters kept as they were typed).
struct PrinterAddress {
    std::string host;
    int port = 0;
    std::string name;
};

// Reads "http://A.B.C.D:PORT/printers/NAME" (or "ipp://..."). The address text is untrusted: it
// must be four decimal octets, the port plain decimal in range, the name non-empty valid UTF-8
// without control characters, '/', '?' or '#', at most PRINTER_NAME_MAX bytes. False otherwise.
bool ParsePrinterAddress(const std::wstring& url, PrinterAddress* out);

// Percent-encodes every byte outside the URI's unreserved set (RFC 3986), so a blank becomes %20
// and each byte of a Hangul letter its own %XX.
std::string PercentEncode(std::string_view utf8);

// "ipp://HOST:PORT/printers/NAME" with NAME percent-encoded: the device URI CUPS is given.
std::string DeviceUriFor(const PrinterAddress& address);

// "\\HOST:PORT\NAME": the printer's name as GetPrinterW reports it.
std::wstring WindowsNameFor(const PrinterAddress& address);

// Reads a Windows-style name back ("\\HOST:PORT\NAME"; the leading backslashes may be missing, as
// they are after the wizard removed them). False when it does not name a printer address.
bool ParseWindowsName(const std::wstring& name, PrinterAddress* out);

// A CUPS queue name for the printer: its name with every byte CUPS refuses in a queue name (blank and
// other controls, '/', '\\', '?', '\'', '"', '#', DEL) and every non-ASCII byte turned into '_',
// cut to PRINTER_NAME_MAX bytes, never empty ("printer" stands in).
std::string QueueNameFor(std::string_view printer_name);

}  // namespace lumiro::platform
