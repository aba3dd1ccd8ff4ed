// URL downloads into files: whole bodies renamed into place, and every way a download fails leaving
// nothing behind; the URL's encoding on the wire; the cache call.
#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <mutex>
#include <string>
#include <thread>
#include <vector>
#include <memory>

#include "platform/os/url_download.h"
#include "tests/platform/loopback_listener.h"
#include "tests/testkit/files.h"
#include "tests/testkit/state_folder.h"

namespace {

using testkit::ReadAll;

namespace fs = std::filesystem;

// A web server on loopback that answers every request with the same bytes and then closes the
// connection; it keeps the request lines it saw.
class CannedServer {
public:
    // ListenOnLoopback reports its port into m_port; if it fails, no thread starts and the test's
    // downloads cannot connect.
    explicit CannedServer(std::string answer) : m_answer(std::move(answer)) {
        m_listener = lumiro::test::ListenOnLoopback(8, &m_port);
        if (m_listener < 0) return;
        m_thread = std::thread([this] { Serve(); });
    }
    // The stop flag comes first, then shutdown wakes the blocked accept so Serve returns and the
    // join cannot hang; the listener is closed only after the join, so the thread never uses a
    // closed descriptor.
    ~CannedServer() {
        m_stop = true;
        ::shutdown(m_listener, SHUT_RDWR);
        if (m_thread.joinable()) m_thread.join();
        ::close(m_listener);
    }
    std::wstring Url(const std::wstring& path) const { return L"http://127.0.0.1:" + std::to_wstring(m_port) + path; }
    // Returns a copy under the lock because Serve appends from its own thread.
    std::vector<std::string> Requests() {
        std::lock_guard<std::mutex> hold(m_lock);
        return m_requests;
    }

private:
    // Reads up to the blank line that ends the headers, or until the peer closes, and never reads
    // a body; MSG_NOSIGNAL turns a vanished client into a failed send instead of a signal.
    void Serve() {
        while (!m_stop) {
            const int peer = ::accept(m_listener, nullptr, nullptr);
            if (peer < 0) return;
            std::string request;
            char chunk[1024];
            while (request.find("\r\n\r\n") == std::string::npos) {
                const ssize_t got = ::recv(peer, chunk, sizeof chunk, 0);
                if (got <= 0) break;
                request.append(chunk, static_cast<std::size_t>(got));
            }
            {
                std::lock_guard<std::mutex> hold(m_lock);
                // Only the request line is kept, for example "GET /x.exe HTTP/1.1".
                m_requests.push_back(request.substr(0, request.find("\r\n")));
            }
            ::send(peer, m_answer.data(), m_answer.size(), MSG_NOSIGNAL);
            ::shutdown(peer, SHUT_RDWR);
            ::close(peer);
        }
    }

    // The same bytes go to every connection, so a second download from the same server gets the
    // same answer.
    std::string m_answer;
    int m_listener = -1;
    int m_port = 0;
    std::atomic<bool> m_stop{false};
    std::thread m_thread;
    std::mutex m_lock;
    std::vector<std::string> m_requests;
};

// A web server on loopback that announces a large body and then sends it a byte at a time, a byte
// every `pause`, for as long as the client stays: with a short pause never stalled and never done,
// with one longer than the stall limit stalled right after its headers.
class TricklingServer {
public:
    explicit TricklingServer(std::chrono::milliseconds pause) : m_pause(pause) {
        m_listener = lumiro::test::ListenOnLoopback(8, &m_port);
        if (m_listener < 0) return;
        m_thread = std::thread([this] { Serve(); });
    }
    ~TricklingServer() {
        m_stop = true;
        ::shutdown(m_listener, SHUT_RDWR);
        if (m_thread.joinable()) m_thread.join();
        ::close(m_listener);
    }
    std::wstring Url(const std::wstring& path) const { return L"http://127.0.0.1:" + std::to_wstring(m_port) + path; }

private:
    // Serves a single connection. The headers promise 100000 bytes, far more than a test ever
    // waits for.
    void Serve() {
        const int peer = ::accept(m_listener, nullptr, nullptr);
        if (peer < 0) return;
        const std::string head = "HTTP/1.0 200 OK\r\nContent-Length: 100000\r\n\r\n";
        // open turns false once a send fails, which happens after the client has gone.
        bool open = ::send(peer, head.data(), head.size(), MSG_NOSIGNAL) > 0;
        while (open && !m_stop) {
            // In short steps, so that a long pause (a stall) ends with the server.
            const auto next = std::chrono::steady_clock::now() + m_pause;
            while (!m_stop && std::chrono::steady_clock::now() < next) std::this_thread::sleep_for(std::chrono::milliseconds(10));
            // m_stop is checked again so a destructor that runs during a pause ends the loop
            // without another send.
            open = !m_stop && ::send(peer, "x", 1, MSG_NOSIGNAL) == 1;
        }
        ::close(peer);
    }

    std::chrono::milliseconds m_pause;
    int m_listener = -1;
    int m_port = 0;
    std::atomic<bool> m_stop{false};
    std::thread m_thread;
};

// A negative length leaves out Content-Length, so the body ends only when the connection closes.
std::string Answer(const std::string& status, const std::string& body, long long length) {
    std::string head = "HTTP/1.0 " + status + "\r\n";
    if (length >= 0) head += "Content-Length: " + std::to_string(length) + "\r\n";
    return head + "\r\n" + body;
}

class UrlDownloadTest : public ::testing::Test {
protected:
    // The downloads write into this folder, which the tests name as C:\Temp.
    void SetUp() override {
        m_folder = std::make_unique<testkit::StateFolder>("download");
        m_base = m_folder->Base();
        fs::create_directories(m_base / "state" / "drive_c" / "Temp");
    }
    void TearDown() override {
        // The limits apply to the whole process, so resetting them here keeps one test's limits
        // out of the next.
        lumiro::platform::ResetUrlDownloadLimits();
        m_folder.reset();
    }
    fs::path Folder() const { return m_base / "state" / "drive_c" / "Temp"; }
    // Lists every entry, so a partial file left behind shows up as an extra name.
    std::vector<std::string> FolderEntries() const {
        std::vector<std::string> names;
        for (const auto& entry : fs::directory_iterator(Folder())) names.push_back(entry.path().filename().string());
        return names;
    }

    std::unique_ptr<testkit::StateFolder> m_folder;
    fs::path m_base;
};

TEST_F(UrlDownloadTest, AWholeBodyLandsUnderTheDestinationOwnerOnly) {
    const std::string body = "#!/bin/sh\necho installed\n" + std::string(100000, 'x');
    CannedServer server(Answer("200 OK", body, static_cast<long long>(body.size())));
    // The destination mixes '\' and '/' after C:, and both lead into the Temp folder.
    ASSERT_EQ(S_OK, URLDownloadToFileW(nullptr, server.Url(L"/online_upgrade/a.exe").c_str(), L"C:\\Temp/setup.exe", 0, nullptr));
    EXPECT_EQ(body, ReadAll(Folder() / "setup.exe"));
    struct stat st {};
    ASSERT_EQ(0, ::stat((Folder() / "setup.exe").c_str(), &st));
    EXPECT_EQ(0600u, st.st_mode & 07777);
    // Exactly one entry: the download left no partial file beside setup.exe.
    EXPECT_EQ(std::vector<std::string>{"setup.exe"}, FolderEntries());  // no partial file left
    // One request only, sent as HTTP/1.1 with the path as given.
    EXPECT_EQ(std::vector<std::string>{"GET /online_upgrade/a.exe HTTP/1.1"}, server.Requests());
    EXPECT_TRUE(DeleteUrlCacheEntryW(server.Url(L"/online_upgrade/a.exe").c_str()));
}

TEST_F(UrlDownloadTest, AFailedDownloadLeavesNoFileAndAnEarlierFileAsItWas) {
    const std::string body(4000, 'b');
    // 1 << 20 (1 MiB) leaves room for any body; 3999 is one byte under the 4000-byte body, whether
    // it is announced or not; the cut case announces 4000 but sends 1500 before the server closes.
    const struct Case {
        const char* name;
        std::string answer;
        std::int64_t max_bytes;
        HRESULT result;
    } cases[] = {
        {"missing file", Answer("404 Not Found", "no such installer", 17), 1 << 20, INET_E_RESOURCE_NOT_FOUND},
        {"server error", Answer("500 Internal Server Error", "", 0), 1 << 20, INET_E_RESOURCE_NOT_FOUND},
        {"redirect nowhere", Answer("302 Found", "", 0), 1 << 20, INET_E_RESOURCE_NOT_FOUND},
        {"cut in the middle", Answer("200 OK", body.substr(0, 1500), 4000), 1 << 20, INET_E_DOWNLOAD_FAILURE},
        {"announced too large", Answer("200 OK", body, 4000), 3999, INET_E_DOWNLOAD_FAILURE},
        {"too large unannounced", Answer("200 OK", body, -1), 3999, INET_E_DOWNLOAD_FAILURE},
        {"not a web answer", "SSH-2.0-OpenSSH\r\n", 1 << 20, INET_E_DOWNLOAD_FAILURE},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Each case starts from a fresh folder holding only earlier.exe, so leftovers from one
        // case cannot hide in the next.
        fs::remove_all(Folder());
        fs::create_directories(Folder());
        std::ofstream(Folder() / "earlier.exe") << "earlier";
        lumiro::platform::UrlDownloadLimits limits;
        limits.max_bytes = c.max_bytes;
        lumiro::platform::SetUrlDownloadLimits(limits);
        // The server is made after the limits are set; its destructor at the end of each pass
        // stops it.
        CannedServer server(c.answer);
        const HRESULT result = URLDownloadToFileW(nullptr, server.Url(L"/x.exe").c_str(), L"C:\\Temp\\new.exe", 0, nullptr);
        EXPECT_EQ(c.result, result);
        // Only earlier.exe remains: neither new.exe nor a partial file.
        EXPECT_EQ(std::vector<std::string>{"earlier.exe"}, FolderEntries());
        EXPECT_EQ("earlier", ReadAll(Folder() / "earlier.exe"));
        // A failure onto an existing destination keeps it whole.
        EXPECT_NE(S_OK, URLDownloadToFileW(nullptr, server.Url(L"/x.exe").c_str(), L"C:\\Temp\\earlier.exe", 0, nullptr));
        // The second download above aimed at earlier.exe itself; its failure left the old content
        // in place.
        EXPECT_EQ("earlier", ReadAll(Folder() / "earlier.exe"));
    }
}

TEST_F(UrlDownloadTest, AServerThatTricklesIsCutOffAtTheTotalLimitAndLeavesNothing) {
    lumiro::platform::UrlDownloadLimits limits;
    limits.total_timeout_s = 1;  // the stall limit (60 s) never comes into play: a byte comes every 100 ms
    lumiro::platform::SetUrlDownloadLimits(limits);
    // A byte every 100 ms never lets the stall limit fire, so only the 1 s total limit can end the
    // download.
    TricklingServer server(std::chrono::milliseconds(100));
    const auto start = std::chrono::steady_clock::now();
    EXPECT_EQ(INET_E_DOWNLOAD_FAILURE,
              URLDownloadToFileW(nullptr, server.Url(L"/slow.exe").c_str(), L"C:\\Temp\\slow.exe", 0, nullptr));
    // At 10 bytes a second the announced 100000 bytes would take about 10000 s, so finishing
    // within 10 s shows the total limit ended it.
    EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(10));
    EXPECT_TRUE(FolderEntries().empty());
    // The default total limit is 30 minutes.
    EXPECT_EQ(30 * 60, lumiro::platform::UrlDownloadLimits{}.total_timeout_s);
}

TEST_F(UrlDownloadTest, AServerThatStallsAfterItsHeadersIsCutOffAtTheStallLimitAndLeavesNothing) {
    lumiro::platform::UrlDownloadLimits limits;
    limits.stall_timeout_s = 2;
    limits.total_timeout_s = 20;  // far enough to tell from the stall, near enough that no fault hangs the test
    lumiro::platform::SetUrlDownloadLimits(limits);
    // With a ten-minute pause nothing follows the headers; the server's 10 ms sleep steps let its
    // destructor end it promptly.
    TricklingServer server(std::chrono::minutes(10));
    const auto start = std::chrono::steady_clock::now();
    EXPECT_EQ(INET_E_DOWNLOAD_FAILURE,
              URLDownloadToFileW(nullptr, server.Url(L"/stalled.exe").c_str(), L"C:\\Temp\\stalled.exe", 0, nullptr));
    const auto took = std::chrono::steady_clock::now() - start;
    // Between 1.5 s and 8 s: after the 2 s stall limit could fire and well before the 20 s total
    // limit, so only the stall explains the failure.
    EXPECT_GE(took, std::chrono::milliseconds(1500)) << "failed before the stall limit: not for the stall";
    EXPECT_LT(took, std::chrono::seconds(8)) << "the stall limit did not end the download";
    EXPECT_TRUE(FolderEntries().empty());
    EXPECT_EQ(60, lumiro::platform::UrlDownloadLimits{}.stall_timeout_s);
}

TEST_F(UrlDownloadTest, PartialFilesOfAnEndedDownloadAreRemovedAndNothingElse) {
    // Removed: a non-empty name, then ".part", then exactly six characters. The kept names miss by
    // one point each: no suffix, 3 or 7 characters, or nothing before ".part".
    const char* const removed[] = {"lumiro_network_printer_1.05.exe.partAb3dE9", "x.partZZZZZZ"};
    const char* const kept[] = {"lumiro_network_printer_1.05.exe", "x.part", "x.partABC", "x.partABCDEFG", ".partABCDEF",
                                "notes.txt"};
    for (const char* name : removed) std::ofstream(Folder() / name) << "half";
    for (const char* name : kept) std::ofstream(Folder() / name) << "keep";
    // A link or a folder under a partial file's name is left alone, and what a link points at too.
    std::ofstream(m_base / "elsewhere") << "outside";
    fs::create_symlink(m_base / "elsewhere", Folder() / "y.exe.partQQQQQQ");
    fs::create_directory(Folder() / "z.partDIRDIR");

    // Only the two regular files count; the link and the folder with matching names are neither
    // removed nor counted.
    EXPECT_EQ(2, lumiro::platform::RemovePartialDownloads(Folder().string()));
    std::vector<std::string> expected(std::begin(kept), std::end(kept));
    expected.push_back("y.exe.partQQQQQQ");
    expected.push_back("z.partDIRDIR");
    std::vector<std::string> entries = FolderEntries();
    std::sort(entries.begin(), entries.end());
    std::sort(expected.begin(), expected.end());
    EXPECT_EQ(expected, entries);
    // The file behind the link is untouched.
    EXPECT_EQ("outside", ReadAll(m_base / "elsewhere"));
    // A missing folder gives 0.
    EXPECT_EQ(0, lumiro::platform::RemovePartialDownloads((m_base / "missing").string()));
}

TEST_F(UrlDownloadTest, ABodyOfExactlyTheBoundIsKept) {
    const std::string body(4000, 'e');
    lumiro::platform::UrlDownloadLimits limits;
    limits.max_bytes = 4000;
    lumiro::platform::SetUrlDownloadLimits(limits);
    // A body of exactly the limit is kept both when Content-Length announces 4000 and when the
    // size is known only by reading to the close.
    for (const long long length : {4000LL, -1LL}) {
        CannedServer server(Answer("200 OK", body, length));
        EXPECT_EQ(S_OK, URLDownloadToFileW(nullptr, server.Url(L"/e.exe").c_str(), L"C:\\Temp\\e.exe", 0, nullptr));
        EXPECT_EQ(body, ReadAll(Folder() / "e.exe"));
    }
}

TEST_F(UrlDownloadTest, BadRequestsFailWithoutTouchingTheNetworkOrTheFolder) {
    // A working server is running, so a case that gets past the URL checks fails on the file or
    // the connection and not for lack of a server.
    CannedServer server(Answer("200 OK", "body", 4));
    const std::wstring good = server.Url(L"/f.exe");
    // A null or empty URL is an invalid argument; the file and ftp schemes are refused as URLs;
    // the loopback port 1 case expects a failed connection; a missing folder, or a destination
    // with no file name, is denied.
    const struct Case {
        const wchar_t* url;
        const wchar_t* file;
        HRESULT result;
    } cases[] = {
        {nullptr, L"C:\\Temp\\f.exe", E_INVALIDARG},
        {L"", L"C:\\Temp\\f.exe", E_INVALIDARG},
        {L"file:///etc/passwd", L"C:\\Temp\\f.exe", INET_E_INVALID_URL},
        {L"ftp://127.0.0.1/f.exe", L"C:\\Temp\\f.exe", INET_E_INVALID_URL},
        {L"http://127.0.0.1:1/f.exe", L"C:\\Temp\\f.exe", INET_E_CANNOT_CONNECT},
        {good.c_str(), L"C:\\Missing\\f.exe", E_ACCESSDENIED},
        {good.c_str(), L"C:\\Temp\\", E_ACCESSDENIED},
    };
    for (const Case& c : cases) {
        // The trace shows each URL as it would go on the wire, or "(null)".
        SCOPED_TRACE(testing::Message() << (c.url ? lumiro::platform::EncodeUrlForWire(c.url) : "(null)"));
        EXPECT_EQ(c.result, URLDownloadToFileW(nullptr, c.url, c.file, 0, nullptr));
        // No case leaves anything in Temp.
        EXPECT_TRUE(FolderEntries().empty());
    }
    // The missing folder of the denied case was not created.
    EXPECT_FALSE(fs::exists(m_base / "state" / "drive_c" / "Missing"));
}

TEST_F(UrlDownloadTest, CharactersAUrlCannotCarryArePercentEncoded) {
    // For example a space becomes %20, CR LF becomes %0D%0A and é becomes its UTF-8 bytes %C3%A9;
    // an existing %25, '?' and '#' pass through unchanged.
    EXPECT_EQ("http://h/a%20b%0D%0A%C3%A9%22%3C%3E%5C%5E%60%7B%7C%7D%25.exe?q=1#f",
              lumiro::platform::EncodeUrlForWire(L"http://h/a b\r\n\u00e9\"<>\\^`{|}%25.exe?q=1#f"));
    CannedServer server(Answer("200 OK", "body", 4));
    // Each of the two spaces in the path goes on the wire as %20.
    ASSERT_EQ(S_OK, URLDownloadToFileW(nullptr, server.Url(L"/setup_  1.1abc.exe").c_str(), L"C:\\Temp\\s.exe", 0, nullptr));
    EXPECT_EQ(std::vector<std::string>{"GET /setup_%20%201.1abc.exe HTTP/1.1"}, server.Requests());
}

}  // namespace
