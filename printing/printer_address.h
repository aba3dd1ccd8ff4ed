// Printer addresses as the connect dialog receives them ("http://IP:PORT/printers/NAME", unescaped)
// and the names the spooler derives from them: the IPP device URI for CUPS, the CUPS queue name and
// the Windows-style connection name "\\IP:PORT\NAME". Text work, no CUPS calls; only
// LocalIpv4Networks reads this computer's interfaces.
//
// Ownership: plain values. Threading: any thread (pure functions; LocalIpv4Networks reads the
// interfaces afresh at each call).
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace lumiro::printing {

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

// Which hosts a printer may be at.
enum class PrinterHosts {
    Network,      // a host on a network: not 0.0.0.0 (or any 0.x.x.x), loopback 127/8, multicast
                  // 224/4 and above (reserved 240/4 and the broadcast 255.255.255.255 included)
    LoopbackToo,  // the same, with loopback allowed: tests only, whose printers listen there
};

// Whether the dotted IPv4 address `host` (as ParsePrinterAddress gives it) may be a printer's.
// Nothing on a network answers at the others: they name this computer or a group of machines.
bool IsPrinterHostAllowed(const std::string& host, PrinterHosts hosts);

// An IPv4 network of this computer: an interface's address and its mask, in host byte order.
struct Ipv4Network {
    std::uint32_t address = 0;
    std::uint32_t mask = 0;
};

// The IPv4 networks of this computer's interfaces that are up (loopback left out).
std::vector<Ipv4Network> LocalIpv4Networks();

// Whether the dotted IPv4 address `host` is the directed broadcast address of one of `networks`
// (its host part all ones): a frame sent there goes to every machine on that network, no printer.
// A /31 or /32 network has no broadcast address.
bool IsDirectedBroadcast(const std::string& host, const std::vector<Ipv4Network>& networks);

// The longest text taken from what the printer says about itself (IPP text values hold 127 bytes).
inline constexpr size_t PRINTER_TEXT_MAX = 127;

// The printer's own description (printer-info, printer-make-and-model) made fit for CUPS and for a
// page: control characters (C0, DEL, C1) become blanks, bytes that are not UTF-8 become '?', and the
// text is cut to `max_bytes` at a character boundary, blanks at the ends dropped.
std::string CleanPrinterText(std::string_view text, size_t max_bytes);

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

}  // namespace lumiro::printing
