// ExitProcess: the exit code, buffered output kept, and nothing of the program run on the way out.
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <string>

#include "platform/os/process_exit.h"

namespace {

TEST(ProcessExitTest, EndsAtOnceWithTheCodeAfterFlushingOutputButRunsNoExitHandler) {
    int out[2];
    ASSERT_EQ(0, ::pipe(out));
    const pid_t child = ::fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        ::close(out[0]);
        ::dup2(out[1], STDOUT_FILENO);
        std::atexit([] { std::fputs("|exit handler", stdout); });
        std::fputs("buffered", stdout);  // no line end: still in the buffer
        ExitProcess(7);
    }
    ::close(out[1]);
    std::string seen;
    char chunk[256];
    for (ssize_t got; (got = ::read(out[0], chunk, sizeof chunk)) > 0;) seen.append(chunk, static_cast<std::size_t>(got));
    ::close(out[0]);
    int status = 0;
    ASSERT_EQ(child, ::waitpid(child, &status, 0));
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(7, WEXITSTATUS(status));
    EXPECT_EQ("buffered", seen);
}

}  // namespace
