// update-server: its parsing of reply texts, requests and installer names, and the running server's
// downloads, cut downloads, endless stream, clean end and refusal to listen outside the lab.
#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <optional>
#include <string>

#include "tests/labkit/lab.h"
#include "tests/labkit/update_server.h"
#include "tools/updateserver/request.h"

namespace {

namespace fs = std::filesystem;
using lumiro::labkit::CountLogLines;
using lumiro::labkit::UpdateServerProcess;

// ---- parsing -------------------------------------------------------------------------------------

TEST(UpdateServerParseTest, EscapesStandForBytesAndBadOnesAreRefused) {
    // Each case gives the text as written, whether DecodeEscapes accepts it, and the bytes it must
    // yield: "\\x4" has one hex digit, "\\xg1" a non-hex one, "end\\" a lone trailing backslash
    // and "\\q" an unknown escape, so all four are refused.
    const struct {
        const char* text;
        bool ok;
        std::string bytes;
    } cases[] = {
        {"1.05", true, "1.05"},
        {"1.0\\0x", true, std::string("1.0\0x", 5)},
        {"a\\r\\n\\t\\\\", true, "a\r\n\t\\"},
        {"\\x7c\\x41", true, "|A"},
        {"\\x4", false, ""},
        {"\\xg1", false, ""},
        {"end\\", false, ""},
        {"\\q", false, ""},
    };
    // The decoded bytes are compared only for accepted texts; what a refused call leaves in
    // `bytes` is not checked.
    for (const auto& c : cases) {
        std::string bytes;
        EXPECT_EQ(updateserver::DecodeEscapes(c.text, &bytes), c.ok) << c.text;
        if (c.ok) {
            EXPECT_EQ(bytes, c.bytes) << c.text;
        }
    }
    // The opposite direction: of the 11 input bytes, CR, LF, NUL, quote, backslash and 0xff come
    // out escaped, while the printable request text stays as it is.
    EXPECT_EQ(updateserver::EscapeBytes(std::string("GET /\r\n\0\"\\\xff", 11)), "GET /\\r\\n\\0\\\"\\\\\\xff");
}

TEST(UpdateServerParseTest, PiecesSplitAtBarsOrByteByByte) {
    // With bars, the pieces are the bar-separated texts, and escapes are decoded after splitting,
    // so "\\x7c" ends as a literal bar inside "5|". Without bars, each byte is a piece, empty
    // pieces between "||" are dropped, and one bad escape empties the whole result.
    EXPECT_EQ(updateserver::SplitPieces("1.|0|5\\x7c"), (std::vector<std::string>{"1.", "0", "5|"}));
    EXPECT_EQ(updateserver::SplitPieces("1.0"), (std::vector<std::string>{"1", ".", "0"}));
    EXPECT_EQ(updateserver::SplitPieces("1||5"), (std::vector<std::string>{"1", "5"}));
    EXPECT_FALSE(updateserver::SplitPieces("1|\\x").has_value());
}

TEST(UpdateServerParseTest, RequestLineAndCompleteness) {
    // A bare request line with no protocol word still gives method and target, and the version
    // stays empty.
    const auto raw = updateserver::ParseRequestLine("GET /online_upgrade/lumiro_network_printer_setup.version\r\n\r\n");
    EXPECT_EQ(raw.method, "GET");
    EXPECT_EQ(raw.target, updateserver::VERSION_PATH);
    EXPECT_EQ(raw.version, "");
    const auto http = updateserver::ParseRequestLine("GET /online_upgrade/a.exe HTTP/1.1\r\nHost: x\r\n\r\n");
    EXPECT_EQ(http.target, "/online_upgrade/a.exe");
    EXPECT_EQ(http.version, "HTTP/1.1");
    // A request counts as complete only once the blank line "\r\n\r\n" has arrived.
    EXPECT_TRUE(updateserver::RequestComplete("GET /\r\n\r\n"));
    EXPECT_FALSE(updateserver::RequestComplete("GET /\r\n"));
}

// Only one plain name directly under /online_upgrade/ survives, after percent-decoding and with
// any query cut off; traversal, even when encoded, a subfolder, an encoded NUL, a truncated
// escape, an empty name or another prefix all give nullopt.
TEST(UpdateServerParseTest, OnlyPlainInstallerNamesReachTheFolder) {
    const struct {
        const char* target;
        std::optional<std::string> name;
    } cases[] = {
        {"/online_upgrade/lumiro_network_printer_setup_1.05.exe", "lumiro_network_printer_setup_1.05.exe"},
        {"/online_upgrade/setup_%20%201.1xyz.exe", "setup_  1.1xyz.exe"},
        {"/online_upgrade/a.exe?x=1", "a.exe"},
        {"/online_upgrade/", std::nullopt},
        {"/online_upgrade/../secret", std::nullopt},
        {"/online_upgrade/%2e%2e%2fsecret", std::nullopt},
        {"/online_upgrade/sub/a.exe", std::nullopt},
        {"/online_upgrade/a%00.exe", std::nullopt},
        {"/online_upgrade/a%2", std::nullopt},
        {"/other/a.exe", std::nullopt},
    };
    for (const auto& c : cases) EXPECT_EQ(updateserver::InstallerName(c.target), c.name) << c.target;
}

// ---- the running server --------------------------------------------------------------------------

// Sends `request` to 127.0.0.1:port and reads until the server closes, at most `limit` bytes.
std::string Exchange(int port, const std::string& request, std::size_t limit = 1 << 20) {
    // A socket failure returns a text that no test expects, so the assertion that follows fails
    // instead of passing on an empty reply.
    const int fd = ::socket(AF_INET, SOCK_STREAM, 0);
    if (fd < 0) return "socket failed";
    // The 10 s receive timeout makes recv return -1 on a server that never closes, which ends the
    // read loop instead of hanging the test.
    timeval wait = {10, 0};
    ::setsockopt(fd, SOL_SOCKET, SO_RCVTIMEO, &wait, sizeof wait);
    sockaddr_in peer{};
    peer.sin_family = AF_INET;
    peer.sin_port = htons(static_cast<uint16_t>(port));
    peer.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    // If connect or send fails, the reply stays empty.
    std::string reply;
    if (::connect(fd, reinterpret_cast<sockaddr*>(&peer), sizeof peer) == 0 &&
        ::send(fd, request.data(), request.size(), MSG_NOSIGNAL) == static_cast<ssize_t>(request.size())) {
        // The limit is checked only before each recv, so the reply can pass `limit` by up to 4095
        // bytes; the stream test therefore expects at least 200000, not exactly that.
        char buffer[4096];
        ssize_t got = 0;
        while (reply.size() < limit && (got = ::recv(fd, buffer, sizeof buffer, 0)) > 0) reply.append(buffer, got);
    }
    ::close(fd);
    return reply;
}

std::string HttpGet(int port, const std::string& target) {
    return Exchange(port, "GET " + target + " HTTP/1.1\r\nHost: download.lumiro.example\r\n\r\n");
}

class UpdateServerTest : public ::testing::Test {
protected:
    void SetUp() override {
        // mkdtemp fills in the XXXXXX in place, so dir_template then holds the real folder name.
        char dir_template[] = "/tmp/lumiro-installers-XXXXXX";
        ASSERT_NE(::mkdtemp(dir_template), nullptr);
        m_root = dir_template;
        fs::create_directory(m_root / "files");
        std::ofstream(m_root / "files" / "lumiro_network_printer_setup_1.05.exe", std::ios::binary) << m_body;
        // The secret sits one level above the served folder, exactly where "../secret" would
        // reach, so any traversal would show its text in a reply.
        std::ofstream(m_root / "secret") << "not served";
    }
    void TearDown() override {
        // The server is stopped before its folder is removed.
        m_server.Stop();
        std::error_code ec;
        fs::remove_all(m_root, ec);
    }

    // The explicit length of 18 keeps the bytes after the embedded NUL.
    const std::string m_body = std::string("MZ\0\x01installer body", 18);
    fs::path m_root;
    UpdateServerProcess m_server;
};

TEST_F(UpdateServerTest, InstallersAreServedWhole404OtherwiseAndEveryRequestIsLogged) {
    ASSERT_TRUE(m_server.Start({.files = (m_root / "files").string()})) << m_server.Error();
    const int port = m_server.Port();
    // The reply is HTTP/1.0 with the exact length and a close, and the body byte for byte, NUL
    // included.
    EXPECT_EQ(HttpGet(port, "/online_upgrade/lumiro_network_printer_setup_1.05.exe"),
              "HTTP/1.0 200 OK\r\nContent-Type: application/octet-stream\r\nContent-Length: 18\r\n"
              "Connection: close\r\n\r\n" + m_body);
    for (const char* target : {"/online_upgrade/lumiro_network_printer_setup_1.06.exe", "/online_upgrade/../secret",
                               "/online_upgrade/%2e%2e%2fsecret", "/secret"}) {
        const std::string reply = HttpGet(port, target);
        EXPECT_EQ(reply.rfind("HTTP/1.0 404 Not Found\r\n", 0), 0u) << target << ": " << reply;
        EXPECT_EQ(reply.find("not served"), std::string::npos) << target;
    }
    // A bare request line with no protocol word gets only the version text back, with no status
    // line or headers.
    EXPECT_EQ(Exchange(port, "GET /online_upgrade/lumiro_network_printer_setup.version\r\n\r\n"), "1.05");
    EXPECT_EQ(m_server.Stop(), 0);
    // Six requests: one download, four 404s and the version query.
    EXPECT_EQ(CountLogLines(m_server.LogPath(), "request "), 6) << lumiro::labkit::ReadLog(m_server.LogPath());
    EXPECT_EQ(CountLogLines(m_server.LogPath(), "answer file status=200", "sent=18"), 1);
    EXPECT_EQ(CountLogLines(m_server.LogPath(), "answer file status=404"), 4);
}

TEST_F(UpdateServerTest, ACutDownloadPromisesTheWholeLengthAndEndsEarly) {
    // cut_after = 5 makes the server stop after five body bytes.
    ASSERT_TRUE(m_server.Start({.files = (m_root / "files").string(), .cut_after = 5})) << m_server.Error();
    const std::string reply = HttpGet(m_server.Port(), "/online_upgrade/lumiro_network_printer_setup_1.05.exe");
    const std::size_t head_end = reply.find("\r\n\r\n");
    ASSERT_NE(head_end, std::string::npos) << reply;
    EXPECT_NE(reply.find("Content-Length: 18\r\n"), std::string::npos);
    // The head still promises 18 bytes, but only the first five arrive before the close.
    EXPECT_EQ(reply.substr(head_end + 4), m_body.substr(0, 5));
    m_server.Stop();
    EXPECT_EQ(CountLogLines(m_server.LogPath(), "answer file status=200", "sent=5 cut"), 1);
}

TEST_F(UpdateServerTest, StreamGoesOnUntilTheClientLeavesAndSilentHoldsUntilStopped) {
    // In stream mode the version text is followed by further bytes with no end, hence the
    // "1.05000" prefix; the client leaves at its limit, which the log records as client-left.
    ASSERT_TRUE(m_server.Start({.version = "1.05", .mode = "stream"})) << m_server.Error();
    const std::string streamed =
        Exchange(m_server.Port(), "GET /online_upgrade/lumiro_network_printer_setup.version\r\n\r\n", 200000);
    EXPECT_GE(streamed.size(), 200000u);
    EXPECT_EQ(streamed.rfind("1.05000", 0), 0u);
    EXPECT_EQ(m_server.Stop(), 0);
    EXPECT_EQ(CountLogLines(m_server.LogPath(), "answer version mode=stream", "client-left"), 1);

    // A client that never leaves does not keep the server from ending cleanly on SIGTERM.
    ASSERT_TRUE(m_server.Start({.mode = "silent"})) << m_server.Error();
    // A raw socket is used because Exchange would close the connection; this one stays open while
    // the server is stopped.
    const int fd = ::socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in peer{};
    peer.sin_family = AF_INET;
    peer.sin_port = htons(static_cast<uint16_t>(m_server.Port()));
    peer.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    ASSERT_EQ(::connect(fd, reinterpret_cast<sockaddr*>(&peer), sizeof peer), 0);
    const std::string request = "GET /online_upgrade/lumiro_network_printer_setup.version\r\n\r\n";
    ASSERT_EQ(::send(fd, request.data(), request.size(), 0), static_cast<ssize_t>(request.size()));
    // The answer line is logged once the request is in; then the server is stopped under the client.
    for (int i = 0; i < 500 && CountLogLines(m_server.LogPath(), "answer silent") == 0; ++i) ::usleep(10000);
    EXPECT_EQ(m_server.Stop(), 0);
    char byte = 0;
    // recv returning 0 is an orderly close with no data.
    EXPECT_EQ(::recv(fd, &byte, 1, 0), 0);  // no byte, only the end
    ::close(fd);
}

TEST(UpdateServerRefusalTest, BadOptionsAndAddressesOutsideTheLabAreRefused) {
    const std::string server = lumiro::labkit::UpdateServerPath();
    // Exit status 2 marks refused options: an unknown mode, an unfinished escape, and a port above
    // 65535.
    EXPECT_EQ(lumiro::labkit::Shell(server + " --mode loud 2>/dev/null"), 2);
    EXPECT_EQ(lumiro::labkit::Shell(server + " --version '1.0\\x' 2>/dev/null"), 2);
    EXPECT_EQ(lumiro::labkit::Shell(server + " --port 70000 2>/dev/null"), 2);
    // Outside a lab's lan namespace only loopback is allowed; a server that listened anyway is ended
    // by timeout (status 124) rather than left running.
    EXPECT_EQ(lumiro::labkit::Shell("timeout 10 " + server + " --listen 0.0.0.0 --port 0 2>/dev/null"), 3);
    EXPECT_EQ(lumiro::labkit::Shell("timeout 10 " + server + " --listen 10.77.0.1 --port 0 2>/dev/null"), 3);
}

}  // namespace
