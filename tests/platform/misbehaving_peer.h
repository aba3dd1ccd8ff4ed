// A peer on loopback that misbehaves as a CUPS server or a printer would at its worst, for the
// tests of the limits on every request. Header only, so page and whole-program tests can use it too.
#pragma once

#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "tests/platform/loopback_listener.h"

namespace lumiro::test {

// A peer on loopback that accepts every connection and then behaves as told for as long as the
// client stays: says nothing, trickles an HTTP answer a byte at a time, sends an endless IPP answer,
// or answers every request "401 Unauthorized" with a Basic challenge, as a printer that wants a
// log-in would (keeping all it received, to see what the client sent it).
class MisbehavingPeer {
public:
    enum class Way { Silent, Trickle, Endless, AsksForLogIn };

    explicit MisbehavingPeer(Way way) : m_way(way) {
        m_listener = ListenOnLoopback(16, &m_nPort);
        if (m_listener < 0) return;
        m_accepter = std::thread([this] { Accept(); });
    }
    ~MisbehavingPeer() {
        m_stop = true;
        ::shutdown(m_listener, SHUT_RDWR);
        if (m_accepter.joinable()) m_accepter.join();
        for (std::thread& t : m_peers) t.join();
        ::close(m_listener);
    }
    int Port() const { return m_nPort; }
    // "127.0.0.1:PORT", as CUPS_SERVER takes it.
    std::string Address() const { return "127.0.0.1:" + std::to_string(m_nPort); }
    int Connections() const { return m_nConnections; }
    // Everything the clients sent (AsksForLogIn only).
    std::string Received() const {
        std::lock_guard<std::mutex> hold(m_receivedLock);
        return m_received;
    }

private:
    void Accept() {
        while (!m_stop) {
            const int peer = ::accept4(m_listener, nullptr, nullptr, SOCK_CLOEXEC);
            if (peer < 0) return;
            ++m_nConnections;
            m_peers.emplace_back([this, peer] { Serve(peer); });
        }
    }
    // Answers each request head with a challenge until the client goes.
    void Challenge(int peer) {
        const std::string challenge =
            "HTTP/1.1 401 Unauthorized\r\nWWW-Authenticate: Basic realm=\"printer\"\r\nContent-Length: 0\r\n\r\n";
        std::string pending;
        char buffer[4096];
        while (!m_stop) {
            pollfd wait{peer, POLLIN, 0};
            if (::poll(&wait, 1, 50) <= 0) continue;
            const ssize_t got = ::recv(peer, buffer, sizeof buffer, 0);
            if (got <= 0) break;
            pending.append(buffer, static_cast<std::size_t>(got));
            {
                std::lock_guard<std::mutex> hold(m_receivedLock);
                m_received.append(buffer, static_cast<std::size_t>(got));
            }
            for (std::size_t end; (end = pending.find("\r\n\r\n")) != std::string::npos;) {
                pending.erase(0, end + 4);
                if (!Send(peer, challenge)) return;
            }
        }
    }
    void Serve(int peer) {
        if (m_way == Way::AsksForLogIn) {
            Challenge(peer);
            ::close(peer);
            return;
        }
        char request[4096];
        ::recv(peer, request, sizeof request, MSG_DONTWAIT);
        const std::string head = "HTTP/1.1 200 OK\r\nContent-Type: application/ipp\r\nContent-Length: 100000000\r\n\r\n";
        // The IPP answer's start: version 2.0, successful-ok, request 1, the operation group.
        const std::string ipp_start("\x02\x00\x00\x00\x00\x00\x00\x01\x01", 9);
        bool open = true;
        if (m_way == Way::Endless) open = Send(peer, head + ipp_start);
        for (std::size_t sent = 0; open && !m_stop;) {
            if (m_way == Way::Silent) {
                std::this_thread::sleep_for(std::chrono::milliseconds(20));
            } else if (m_way == Way::Trickle) {
                // The head never completes within any limit of the tests (a byte every 200 ms).
                if (sent < head.size()) open = Send(peer, std::string(1, head[sent++]));
                std::this_thread::sleep_for(std::chrono::milliseconds(200));
            } else {
                // One printer-info attribute after another: text, "printer-info", 1000 bytes of value.
                const std::string attribute = std::string("\x41\x00\x0cprinter-info\x03\xe8", 17) + std::string(1000, 'x');
                open = Send(peer, attribute);
            }
        }
        ::close(peer);
    }
    static bool Send(int peer, const std::string& bytes) {
        return ::send(peer, bytes.data(), bytes.size(), MSG_NOSIGNAL) == static_cast<ssize_t>(bytes.size());
    }

    Way m_way;
    int m_listener = -1;
    int m_nPort = 0;
    std::atomic<bool> m_stop{false};
    std::atomic<int> m_nConnections{0};
    std::thread m_accepter;
    std::vector<std::thread> m_peers;  // touched by the accepting thread until it is joined
    mutable std::mutex m_receivedLock;
    std::string m_received;  // guarded by m_receivedLock
};

}  // namespace lumiro::test
