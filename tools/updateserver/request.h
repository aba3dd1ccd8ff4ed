// update-server: the pure parts — escapes in reply texts, the request line, installer names, HTTP heads.
#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <vector>

namespace updateserver {

// The path the version check asks for, and the folder of the installers.
inline constexpr char VERSION_PATH[] = "/online_upgrade/lumiro_network_printer_setup.version";
inline constexpr char INSTALLER_FOLDER[] = "/online_upgrade/";

// Reply texts on the command line cannot hold a NUL or a line end: \0, \r, \n, \t, \\ and \xHH
// stand for them. False on an escape that is cut short or unknown.
bool DecodeEscapes(const std::string& text, std::string* bytes);

// Bytes written for a log line: printable ASCII as it is (but \ and "), the rest as escapes.
std::string EscapeBytes(const std::string& bytes);

// The pieces of a reply in pieces mode: split at each '|' (a '|' to send is written \x7c), each
// piece decoded. Without any '|', every byte is a piece of its own. Empty optional on a bad escape.
std::optional<std::vector<std::string>> SplitPieces(const std::string& text);

// The request line of what a client sent (up to the first line end, or all of it).
struct RequestLine {
    std::string method;   // "GET"
    std::string target;   // "/online_upgrade/..."
    std::string version;  // "HTTP/1.1", or empty for the raw version request
};
RequestLine ParseRequestLine(const std::string& bytes);

// True once `bytes` hold a whole request: an empty line ends it.
bool RequestComplete(const std::string& bytes);

// The installer's file name for a target under INSTALLER_FOLDER: percent escapes decoded, and only a
// plain name (no '/', no NUL, not starting with '.') is given; anything else has no file.
std::optional<std::string> InstallerName(const std::string& target);

// An HTTP/1.0 status line and head for a body of `length` bytes; the connection closes after it.
std::string HttpHead(int status, std::size_t length);

}  // namespace updateserver
