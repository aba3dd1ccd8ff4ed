// The administrators' commands next to --discover:
//   lumiro-wizard --add MAC|IP [--json]   search, then add that box's printer as the double click does
//   lumiro-wizard --test-page QUEUE       print CUPS's test page on a queue and follow it to its end
#pragma once

#include <cstdio>
#include <string>

enum class AddOutput { Text, Json };

inline constexpr int ADMIN_EXIT_OK = 0;
inline constexpr int ADMIN_EXIT_FAILED = 1;  // no such box, CUPS refused, the page did not print
inline constexpr int ADMIN_EXIT_USAGE = 2;   // the argument is no MAC, IP address or queue name

// What --add was given: a box's MAC address ("02:4c:10:00:00:01") or its IPv4 address.
struct BoxWanted {
    bool by_mac = false;
    unsigned char mac[6] = {};
    std::string ip;  // dotted, as the box reports it
};
bool ParseBoxWanted(const std::string& text, BoxWanted* wanted);

// Searches every adapter as --discover does; the first box that answers with that MAC (or IP
// address) has its printer added: a queue remembered for the box's MAC that still prints to the
// box's old address is pointed at the new one first, then the queue is found by its device or made
// with the driver the double click would choose. Prints the queue's name and device (or one JSON
// document) on out; the reasons for a failure on err.
int RunAddCommand(const std::string& box, AddOutput output, FILE* out, FILE* err);

// Sends CUPS's test page to QUEUE on the local CUPS and follows the job, a line on out for each new
// status, until it has printed (0), or did not print (1, with the reason on err): the job ended
// without printing, a queue on the way is stopped or refuses it, or two minutes passed.
int RunTestPageCommand(const std::string& queue, FILE* out, FILE* err);
