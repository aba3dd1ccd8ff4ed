// Windows Sockets over BSD sockets: the calls whose Windows form differs, and the fd_set bound.
#include <fcntl.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <cstring>
#include <future>
#include <thread>

#include "platform/os/winsock.h"

namespace {

// Two connected stream sockets, closed at the end of the test.
class SocketPairTest : public ::testing::Test {
protected:
    // SetUp joins two AF_UNIX stream sockets. m_fds[0] is the side under test and goes through the
    // Windows-form calls via Near(). m_fds[1] is the peer and is driven with plain POSIX calls.
    void SetUp() override { ASSERT_EQ(::socketpair(AF_UNIX, SOCK_STREAM, 0, m_fds), 0); }
    void TearDown() override {
        for (int fd : m_fds) {
            // Skips -1, so a peer already closed by CloseFar is not closed a second time.
            if (fd >= 0) ::close(fd);
        }
    }
    // Handing out a SOCKET picks the Windows-form overloads. The tests pass m_fds[0] with :: when
    // they want the native call on the same descriptor.
    SOCKET Near() const { return static_cast<SOCKET>(m_fds[0]); }
    void CloseFar() {
        ::close(m_fds[1]);
        // Marking the slot -1 is what keeps TearDown from closing it again.
        m_fds[1] = -1;
    }
    int m_fds[2] = {-1, -1};
};

TEST_F(SocketPairTest, TimeOutsAreMillisecondsInADword) {
    // Each case pairs a DWORD in milliseconds with the timeval it must become. For example, 1500
    // ms splits into 1 s and 500000 µs, and 1 ms becomes 0 s and 1000 µs.
    const struct {
        DWORD milliseconds;
        time_t seconds;
        suseconds_t microseconds;
    } cases[] = {{20000, 20, 0}, {1500, 1, 500000}, {1, 0, 1000}, {0, 0, 0}};
    for (const auto& c : cases) {
        // Both time-outs go through the same conversion, so each case is checked with each option.
        for (const int option : {SO_SNDTIMEO, SO_RCVTIMEO}) {
            ASSERT_EQ(setsockopt(Near(), SOL_SOCKET, option, reinterpret_cast<const char*>(&c.milliseconds),
                                 sizeof c.milliseconds),
                      0);
            timeval seen{};
            socklen_t size = sizeof seen;
            // The native getsockopt on the raw descriptor shows the timeval the kernel actually
            // holds, not what the wrapper reports back.
            ASSERT_EQ(::getsockopt(m_fds[0], SOL_SOCKET, option, &seen, &size), 0);
            EXPECT_EQ(seen.tv_sec, c.seconds) << c.milliseconds << " ms";
            // The kernel keeps the time in jiffies: allow its rounding of the sub-second part.
            EXPECT_NEAR(static_cast<double>(seen.tv_usec), static_cast<double>(c.microseconds), 10000.0)
                << c.milliseconds << " ms";
        }
    }
    // A time-out shorter than a DWORD is refused rather than read past.
    const WORD short_value = 5;
    // The length passed is sizeof WORD, less than a DWORD. The call must fail with WSAEFAULT
    // instead of reading the missing bytes.
    EXPECT_EQ(setsockopt(Near(), SOL_SOCKET, SO_RCVTIMEO, reinterpret_cast<const char*>(&short_value),
                         sizeof short_value),
              SOCKET_ERROR);
    EXPECT_EQ(WSAGetLastError(), WSAEFAULT);
}

// A nonzero FIONBIO argument sets O_NONBLOCK and zero clears it; fcntl on the raw descriptor
// confirms each step.
TEST_F(SocketPairTest, IoctlsocketSwitchesBlockingAndCountsWaitingBytes) {
    u_long mode = 1;
    ASSERT_EQ(ioctlsocket(Near(), FIONBIO, &mode), 0);
    EXPECT_NE(::fcntl(m_fds[0], F_GETFL) & O_NONBLOCK, 0);
    char byte = 0;
    // Nothing has been written yet, so a non-blocking recv returns at once with SOCKET_ERROR and
    // WSAEWOULDBLOCK.
    EXPECT_EQ(recv(Near(), &byte, 1, 0), SOCKET_ERROR);
    EXPECT_EQ(WSAGetLastError(), WSAEWOULDBLOCK);
    mode = 0;
    ASSERT_EQ(ioctlsocket(Near(), FIONBIO, &mode), 0);
    EXPECT_EQ(::fcntl(m_fds[0], F_GETFL) & O_NONBLOCK, 0);

    // The five bytes written at the peer are what FIONREAD must count.
    ASSERT_EQ(::write(m_fds[1], "12345", 5), 5);
    u_long waiting = 0;
    ASSERT_EQ(ioctlsocket(Near(), FIONREAD, &waiting), 0);
    EXPECT_EQ(waiting, 5u);
    // A command code the wrapper does not handle is refused with WSAEINVAL.
    EXPECT_EQ(ioctlsocket(Near(), 0x1234, &waiting), SOCKET_ERROR);
    EXPECT_EQ(WSAGetLastError(), WSAEINVAL);
}

TEST_F(SocketPairTest, SelectIgnoresItsFirstArgument) {
    fd_set readable;
    FD_ZERO(&readable);
    FD_SET(Near(), &readable);
    const timeval none = {0, 0};
    // A zero time-out only polls. Nothing is readable yet, so the result is 0 and the bit is
    // cleared from the set.
    EXPECT_EQ(select(0, &readable, nullptr, nullptr, &none), 0);
    EXPECT_FALSE(FD_ISSET(Near(), &readable));

    ASSERT_EQ(::write(m_fds[1], "x", 1), 1);
    // The bit is set again because the previous select cleared it.
    FD_SET(Near(), &readable);
    fd_set writable;
    FD_ZERO(&writable);
    FD_SET(Near(), &writable);
    const timeval wait = {5, 0};
    // The result counts set bits across all sets: one readable plus one writable gives 2.
    EXPECT_EQ(select(0, &readable, &writable, nullptr, &wait), 2);
    EXPECT_TRUE(FD_ISSET(Near(), &readable));
    EXPECT_TRUE(FD_ISSET(Near(), &writable));

    // Sets with nothing in them, or a negative time, are refused at once.
    FD_ZERO(&readable);
    // Both sets are empty, so this returns WSAEINVAL at once instead of sleeping the five seconds.
    EXPECT_EQ(select(0, &readable, nullptr, nullptr, &wait), SOCKET_ERROR);
    EXPECT_EQ(WSAGetLastError(), WSAEINVAL);
    FD_SET(Near(), &readable);
    const timeval negative = {-1, 0};
    EXPECT_EQ(select(0, &readable, nullptr, nullptr, &negative), SOCKET_ERROR);
    EXPECT_EQ(WSAGetLastError(), WSAEINVAL);
}

TEST_F(SocketPairTest, ReceiveTimeOutAndHungUpPeerAreWindowsErrorsNotSignals) {
    // 50 ms keeps the test short. With nothing to read, recv runs into the time-out.
    const DWORD timeout = 50;
    ASSERT_EQ(setsockopt(Near(), SOL_SOCKET, SO_RCVTIMEO, reinterpret_cast<const char*>(&timeout), sizeof timeout),
              0);
    char buffer[8];
    EXPECT_EQ(recv(Near(), buffer, sizeof buffer, 0), SOCKET_ERROR);
    EXPECT_EQ(WSAGetLastError(), WSAETIMEDOUT);

    // Without MSG_NOSIGNAL this send would end the test program with SIGPIPE.
    CloseFar();
    // The peer is closed, so send fails with WSAECONNRESET. A later recv returns 0, which marks
    // end of stream.
    EXPECT_EQ(send(Near(), "abc", 3, 0), SOCKET_ERROR);
    EXPECT_EQ(WSAGetLastError(), WSAECONNRESET);
    EXPECT_EQ(recv(Near(), buffer, sizeof buffer, 0), 0);
}

// A socket number at or past FD_SETSIZE never reaches the bitmap: the set stays empty, and select
// over it fails instead of writing outside the set.
TEST(WinsockFdSetTest, ASocketBeyondTheSetSizeIsLeftOut) {
    // dup2 to FD_SETSIZE + 50 needs a soft descriptor limit above that number. The soft limit is
    // raised toward the hard one, and the test skips if even the hard limit is too low.
    rlimit limit{};
    ASSERT_EQ(::getrlimit(RLIMIT_NOFILE, &limit), 0);
    const rlim_t wanted = FD_SETSIZE + 80;
    if (limit.rlim_cur < wanted) {
        if (limit.rlim_max < wanted) GTEST_SKIP() << "the descriptor limit stays below " << wanted;
        rlimit raised = limit;
        raised.rlim_cur = wanted;
        ASSERT_EQ(::setrlimit(RLIMIT_NOFILE, &raised), 0);
    }
    int fds[2] = {-1, -1};
    ASSERT_EQ(::socketpair(AF_UNIX, SOCK_STREAM, 0, fds), 0);
    const int high = FD_SETSIZE + 50;
    ASSERT_EQ(::dup2(fds[0], high), high);
    // The socket is made readable, so a select that wrongly included it would have something to
    // report.
    ASSERT_EQ(::write(fds[1], "x", 1), 1);

    // Guard bytes around the set show any write past its end.
    struct {
        fd_set set;
        unsigned char after[64];
    } guarded;
    // The 0xA5 fill covers both the set and the guard bytes. FD_ZERO then clears only the set, so
    // any later change in the guard bytes shows a write past the set's end.
    std::memset(&guarded, 0xA5, sizeof guarded);
    FD_ZERO(&guarded.set);
    FD_SET(static_cast<SOCKET>(high), &guarded.set);
    fd_set empty;
    FD_ZERO(&empty);
    EXPECT_EQ(std::memcmp(&guarded.set, &empty, sizeof empty), 0);
    for (const unsigned char b : guarded.after) ASSERT_EQ(b, 0xA5);
    EXPECT_FALSE(FD_ISSET(static_cast<SOCKET>(high), &guarded.set));
    FD_CLR(static_cast<SOCKET>(high), &guarded.set);
    // INVALID_SOCKET is left out of the set just as the high number was.
    FD_SET(INVALID_SOCKET, &guarded.set);
    EXPECT_EQ(std::memcmp(&guarded.set, &empty, sizeof empty), 0);

    const timeval wait = {1, 0};
    // The set is still empty, so select is refused like the empty-set case above.
    EXPECT_EQ(select(0, &guarded.set, nullptr, nullptr, &wait), SOCKET_ERROR);
    EXPECT_EQ(WSAGetLastError(), WSAEINVAL);

    ::close(high);
    ::close(fds[0]);
    ::close(fds[1]);
    ::setrlimit(RLIMIT_NOFILE, &limit);
}

TEST(WinsockTest, ANonBlockingConnectReportsWouldBlockAndBecomesWritable) {
    const int listener = ::socket(AF_INET, SOCK_STREAM, 0);
    ASSERT_GE(listener, 0);
    sockaddr_in local{};
    local.sin_family = AF_INET;
    // sin_port stays 0 from value-initialisation, so bind takes a free port. getsockname then
    // writes that port back into local for connect to use.
    local.sin_addr.s_addr = inet_addr("127.0.0.1");
    socklen_t size = sizeof local;
    ASSERT_EQ(::bind(listener, reinterpret_cast<sockaddr*>(&local), sizeof local), 0);
    ASSERT_EQ(::listen(listener, 1), 0);
    ASSERT_EQ(::getsockname(listener, reinterpret_cast<sockaddr*>(&local), &size), 0);

    const SOCKET s = ::socket(AF_INET, SOCK_STREAM, 0);
    ASSERT_NE(s, INVALID_SOCKET);
    u_long mode = 1;
    ASSERT_EQ(ioctlsocket(s, FIONBIO, &mode), 0);
    const int started = connect(s, reinterpret_cast<const sockaddr*>(&local), sizeof local);
    // On loopback, connect may finish at once. Only when it does not must the error be
    // WSAEWOULDBLOCK.
    if (started == SOCKET_ERROR) {
        EXPECT_EQ(WSAGetLastError(), WSAEWOULDBLOCK);
    }
    fd_set writable;
    FD_ZERO(&writable);
    FD_SET(s, &writable);
    const timeval wait = {5, 0};
    // The socket becomes writable once the connection completes; the first argument is ignored as
    // before.
    EXPECT_EQ(select(0, nullptr, &writable, nullptr, &wait), 1);
    EXPECT_EQ(closesocket(s), 0);
    EXPECT_EQ(closesocket(INVALID_SOCKET), SOCKET_ERROR);
    EXPECT_EQ(WSAGetLastError(), WSAENOTSOCK);
    ::close(listener);
}

TEST(WinsockTest, StartUpGrantsUpToTwoPointTwoAndCleanUpCountsDown) {
    WSADATA data;
    // Two startups succeed here and two cleanups succeed below. The third cleanup failing shows
    // that the refused calls (version 0.9 and null data) were not counted.
    ASSERT_EQ(WSAStartup(MAKEWORD(2, 2), &data), 0);
    EXPECT_EQ(data.wVersion, MAKEWORD(2, 2));
    EXPECT_EQ(data.wHighVersion, MAKEWORD(2, 2));
    EXPECT_STREQ(data.szSystemStatus, "Running");
    // A request for 3.0 is granted 2.2, the highest version offered.
    ASSERT_EQ(WSAStartup(MAKEWORD(3, 0), &data), 0);
    EXPECT_EQ(data.wVersion, MAKEWORD(2, 2));
    EXPECT_EQ(WSAStartup(MAKEWORD(0, 9), &data), WSAVERNOTSUPPORTED);
    EXPECT_EQ(WSAStartup(MAKEWORD(2, 2), nullptr), WSAEFAULT);
    EXPECT_EQ(WSACleanup(), 0);
    EXPECT_EQ(WSACleanup(), 0);
    EXPECT_EQ(WSACleanup(), SOCKET_ERROR);
    EXPECT_EQ(WSAGetLastError(), WSANOTINITIALISED);
}

// Windows keeps gethostbyname's answer per thread: another thread's look-up leaves it alone.
TEST(WinsockTest, GetHostByNameKeepsItsAnswerPerThread) {
    std::promise<void> resolved;
    std::promise<void> other_done;
    std::future<void> other_done_seen = other_done.get_future();
    std::thread first([&] {
        const hostent* mine = gethostbyname("127.0.0.1");
        resolved.set_value();
        other_done_seen.wait();
        // This ASSERT only leaves the lambda; the thread still ends and is joined.
        ASSERT_NE(mine, nullptr);
        in_addr address{};
        std::memcpy(&address, mine->h_addr_list[0], sizeof address);
        EXPECT_STREQ(inet_ntoa(address), "127.0.0.1");
        EXPECT_EQ(mine->h_addrtype, AF_INET);
    });
    resolved.get_future().wait();
    EXPECT_NE(gethostbyname("127.0.0.2"), nullptr);
    other_done.set_value();
    first.join();

    EXPECT_EQ(gethostbyname("no-such-host..invalid"), nullptr);
    const int error = WSAGetLastError();
    // The exact error depends on the resolver, so any of the four not-found codes is accepted.
    EXPECT_TRUE(error == WSAHOST_NOT_FOUND || error == WSANO_RECOVERY || error == WSATRY_AGAIN ||
                error == WSANO_DATA)
        << error;
}

}  // namespace
