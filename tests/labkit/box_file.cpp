// Box files for the device simulator, written from code.
#include "tests/labkit/box_file.h"

#include <cstdio>
#include <fstream>
#include <sstream>

namespace lumiro::labkit {

// Only the low 16 bits of n are used: n = 300 (0x012C) gives "02:4c:10:00:01:2c". The buffer holds
// the 17 characters plus the terminator.
std::string BoxMac(int n) {
    char text[18];
    std::snprintf(text, sizeof text, "02:4c:10:00:%02x:%02x", (n >> 8) & 0xFF, n & 0xFF);
    return text;
}

// Byte for byte the address BoxMac(n) spells, so the text and binary forms agree for every n.
std::vector<unsigned char> BoxMacBytes(int n) {
    return {0x02, 0x4c, 0x10, 0x00, static_cast<unsigned char>((n >> 8) & 0xFF), static_cast<unsigned char>(n & 0xFF)};
}

BoxSpec DemoNasAt(const std::string& ip) {
    BoxSpec box;
    box.name = "nas";
    box.mac = "02:4c:10:00:00:02";
    box.answer = {{"product", "Lumiro NAS2"}, {"hostname", "nas"},     {"ip_addr", ip},
                  {"cups_port", "6310"},      {"cups_name", "Colour Inkjet"}, {"cups_manufacturer", "Inkwell"},
                  {"cups_product", "Photo 9"}};
    return box;
}

BoxSpec PrinterBox(int n) {
    const std::string num = std::to_string(n);
    BoxSpec box;
    box.name = "box-" + num;
    box.mac = BoxMac(n);
    box.answer = {
        {"product", "Lumiro N" + num},
        {"hostname", "box-" + num},
        {"ip_addr", "10.77.1." + std::to_string(n % 250 + 1)},
        {"subnet", "255.255.255.0"},
        {"version", "2.1." + num},
        {"cups_port", "631"},
        {"cups_name", "Printer " + num},
        {"cups_manufacturer", "Acme"},
        {"cups_product", "Laser " + num},
    };
    return box;
}

// Each box becomes a "[box name]" section. A set raw text replaces all answer.* lines, the pairs
// are written in vector order, and "auth = yes" appears only when auth is set.
std::string BoxFileText(const std::vector<BoxSpec>& boxes) {
    std::ostringstream out;
    out << "# written by the lab test harness\n";
    for (const BoxSpec& box : boxes) {
        out << "\n[box " << box.name << "]\n";
        out << "mac = " << box.mac << "\n";
        out << "behaviour = " << box.behaviour << "\n";
        if (box.auth) out << "auth = yes\n";
        if (box.text) {
            out << "text = " << *box.text << "\n";
        } else {
            for (const auto& [key, value] : box.answer) out << "answer." << key << " = " << value << "\n";
        }
    }
    return out.str();
}

// The file is read whole, in binary. A file that cannot be opened gives an empty string, with no
// error reported.
std::string ExampleBoxes(const std::string& file_name) {
    std::ifstream in(std::string(LUMIRO_BOXES_DIR) + "/" + file_name, std::ios::binary);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
}

}  // namespace lumiro::labkit
