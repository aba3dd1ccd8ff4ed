// Box files for the device simulator, written from code: one BoxSpec per simulated box.
//
//   using namespace lumiro::labkit;
//   BoxSpec quiet = PrinterBox(7);
//   quiet.behaviour = "never-confirm";
//   setup.boxes = BoxFileText({PrinterBox(1), quiet});
//
// The format itself is documented in tools/devicesim/box_file.h.
#pragma once

#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace lumiro::labkit {

struct BoxSpec {
    std::string name;                    // shown in the simulator's log
    std::string mac;                     // "02:4c:10:00:00:01"
    std::string behaviour = "normal";    // normal, silent, never-confirm, answer-twice, ...
    bool auth = false;                   // FLAG_AUTH on its answers
    std::vector<std::pair<std::string, std::string>> answer;  // key/value pairs, in order
    std::optional<std::string> text;     // the raw answer text instead of the pairs
};

// MAC of box n (1 to 65535): 02:4c:10:00:HH:LL.
std::string BoxMac(int n);
// The same as 6 bytes.
std::vector<unsigned char> BoxMacBytes(int n);

// A box with a complete printer answer: product "Lumiro N<n>", hostname "box-<n>", ip_addr
// "10.77.1.<n % 250 + 1>", cups_port 631, cups_name "Printer <n>", cups_manufacturer "Acme",
// cups_product "Laser <n>".
BoxSpec PrinterBox(int n);

// The demo's NAS box (MAC 02:4c:10:00:00:02, its printer "Colour Inkjet" on port 6310) answering
// with `ip`: the box that moves to another address in the tests of queue repair.
BoxSpec DemoNasAt(const std::string& ip);

// The text of a box file holding these boxes.
std::string BoxFileText(const std::vector<BoxSpec>& boxes);

// The text of one of the example files in tools/devicesim/boxes ("demo.boxes", "hundred.boxes").
std::string ExampleBoxes(const std::string& file_name);

}  // namespace lumiro::labkit
