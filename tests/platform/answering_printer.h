// A printer on loopback that answers every IPP request with the same printer attributes, chosen by
// the test: its make and model and the document formats it takes. A box's CUPS share always offers
// the formats of the driverless path; this one leads the add to the other driver rules. Header only,
// like the other loopback peers.
#pragma once

#include <cups/cups.h>
#include <sys/socket.h>
#include <sys/time.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cctype>
#include <cstdlib>
#include <cstring>
#include <string>
#include <thread>
#include <vector>

#include "tests/platform/loopback_listener.h"

namespace lumiro::test {

// Ownership: the object owns its listening socket and threads; it stops them when it goes.
// Threading: one thread accepts, one a connection answers; the attributes are fixed at construction.
class AnsweringPrinter {
public:
    AnsweringPrinter(std::string make_and_model, std::vector<std::string> formats)
        : m_strModel(std::move(make_and_model)), m_formats(std::move(formats)) {
        m_nListener = ListenOnLoopback(16, &m_nPort);
        if (m_nListener >= 0) m_accepter = std::thread([this] { Accept(); });
    }
    ~AnsweringPrinter() {
        m_bStop = true;
        ::shutdown(m_nListener, SHUT_RDWR);
        if (m_accepter.joinable()) m_accepter.join();
        for (std::thread& t : m_peers) t.join();
        if (m_nListener >= 0) ::close(m_nListener);
    }
    AnsweringPrinter(const AnsweringPrinter&) = delete;
    AnsweringPrinter& operator=(const AnsweringPrinter&) = delete;

    bool Listening() const { return m_nListener >= 0; }
    int Port() const { return m_nPort; }
    // How many requests it has answered.
    int Answered() const { return m_nAnswered; }

private:
    static constexpr std::size_t REQUEST_LIMIT = 64 * 1024;  // an IPP question of a client is far smaller

    void Accept() {
        while (!m_bStop) {
            const int peer = ::accept4(m_nListener, nullptr, nullptr, SOCK_CLOEXEC);
            if (peer < 0) return;
            m_peers.emplace_back([this, peer] { Serve(peer); });
        }
    }

    // Reads one HTTP request (head and a Content-Length body), answers it, and closes.
    void Serve(int peer) {
        timeval limit{5, 0};
        ::setsockopt(peer, SOL_SOCKET, SO_RCVTIMEO, &limit, sizeof limit);
        std::string got;
        std::size_t head_end = std::string::npos;
        bool continued = false;
        while (got.size() < REQUEST_LIMIT) {
            if (head_end == std::string::npos) head_end = got.find("\r\n\r\n");
            if (head_end != std::string::npos) {
                const std::size_t body = head_end + 4;
                const std::size_t length = ContentLength(got.substr(0, body));
                if (!continued && Lower(got.substr(0, body)).find("expect: 100-continue") != std::string::npos) {
                    Send(peer, "HTTP/1.1 100 Continue\r\n\r\n");
                    continued = true;
                }
                if (got.size() >= body + length) {
                    Answer(peer, got.substr(body, length));
                    break;
                }
            }
            char chunk[4096];
            const ssize_t n = ::recv(peer, chunk, sizeof chunk, 0);
            if (n <= 0) break;
            got.append(chunk, static_cast<std::size_t>(n));
        }
        ::close(peer);
    }

    void Answer(int peer, const std::string& request) {
        int request_id = 1;
        if (request.size() >= 8) {
            request_id = (static_cast<unsigned char>(request[4]) << 24) | (static_cast<unsigned char>(request[5]) << 16) |
                         (static_cast<unsigned char>(request[6]) << 8) | static_cast<unsigned char>(request[7]);
        }
        ipp_t* answer = ippNew();
        ippSetVersion(answer, 2, 0);
        ippSetStatusCode(answer, IPP_STATUS_OK);
        ippSetRequestId(answer, request_id);
        ippAddString(answer, IPP_TAG_OPERATION, IPP_TAG_CHARSET, "attributes-charset", nullptr, "utf-8");
        ippAddString(answer, IPP_TAG_OPERATION, IPP_TAG_LANGUAGE, "attributes-natural-language", nullptr, "en");
        ippAddString(answer, IPP_TAG_PRINTER, IPP_TAG_TEXT, "printer-make-and-model", nullptr, m_strModel.c_str());
        ippAddString(answer, IPP_TAG_PRINTER, IPP_TAG_TEXT, "printer-info", nullptr, m_strModel.c_str());
        std::vector<const char*> formats;
        for (const std::string& f : m_formats) formats.push_back(f.c_str());
        if (!formats.empty())
            ippAddStrings(answer, IPP_TAG_PRINTER, IPP_TAG_MIMETYPE, "document-format-supported",
                          static_cast<int>(formats.size()), nullptr, formats.data());
        ippAddInteger(answer, IPP_TAG_PRINTER, IPP_TAG_ENUM, "printer-state", IPP_PSTATE_IDLE);
        ippAddBoolean(answer, IPP_TAG_PRINTER, "printer-is-accepting-jobs", 1);
        std::string body;
        ippSetState(answer, IPP_STATE_IDLE);
        ipp_state_t state;
        do {
            state = ippWriteIO(&body, AppendBytes, 1, nullptr, answer);
        } while (state != IPP_STATE_DATA && state != IPP_STATE_ERROR);
        ippDelete(answer);
        Send(peer, "HTTP/1.1 200 OK\r\nContent-Type: application/ipp\r\nConnection: close\r\nContent-Length: " +
                       std::to_string(body.size()) + "\r\n\r\n" + body);
        ++m_nAnswered;
    }

    static ssize_t AppendBytes(void* context, ipp_uchar_t* bytes, size_t size) {
        static_cast<std::string*>(context)->append(reinterpret_cast<const char*>(bytes), size);
        return static_cast<ssize_t>(size);
    }
    static std::string Lower(std::string text) {
        for (char& c : text) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
        return text;
    }
    static std::size_t ContentLength(const std::string& head) {
        const std::string lower = Lower(head);
        const std::size_t at = lower.find("\r\ncontent-length:");
        if (at == std::string::npos) return 0;
        return std::min<std::size_t>(std::strtoul(lower.c_str() + at + 17, nullptr, 10), REQUEST_LIMIT);
    }
    static void Send(int peer, const std::string& bytes) {
        [[maybe_unused]] const ssize_t n = ::send(peer, bytes.data(), bytes.size(), MSG_NOSIGNAL);
    }

    const std::string m_strModel;
    const std::vector<std::string> m_formats;
    int m_nListener = -1;
    int m_nPort = 0;
    std::atomic<bool> m_bStop{false};
    std::atomic<int> m_nAnswered{0};
    std::thread m_accepter;
    std::vector<std::thread> m_peers;  // touched by the accepting thread until it is joined
};

}  // namespace lumiro::test
