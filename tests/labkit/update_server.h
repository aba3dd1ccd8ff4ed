// Tests: an update-server process of this build on loopback (or inside a lab), with its log at hand.
//
//   lumiro::labkit::UpdateServerProcess server;
//   ASSERT_TRUE(server.Start({.version = "1.05"})) << server.Error();
//   ... connect to 127.0.0.1:server.Port() ...
//   server.Stop();  // SIGTERM; the destructor does it too
//   EXPECT_EQ(lumiro::labkit::CountLogLines(server.LogPath(), "request", "bytes=60"), 1);
//
// Each process gets a private temporary folder for its log and ready file; port 0 (the default)
// lets the server pick a free port, which Start reads back from the ready file.
#pragma once

#include <string>
#include <sys/types.h>

namespace lumiro::labkit {

struct UpdateServerOptions {
    std::string version = "1.05";  // --version, escapes and '|' as update-server takes them
    std::string mode;              // --mode; empty: plain
    std::string files;             // --files
    long long cut_after = -1;      // --cut-after when >= 0
    int pause_ms = -1;             // --pause-ms when >= 0
    std::string signature;         // --signature; empty: good (a statement signed by the signing key)
    std::string signing_key;       // --signing-key; empty: the repository's test key
    std::string listen = "127.0.0.1";
    int port = 0;
};

class UpdateServerProcess {
public:
    UpdateServerProcess() = default;
    UpdateServerProcess(const UpdateServerProcess&) = delete;
    UpdateServerProcess& operator=(const UpdateServerProcess&) = delete;
    ~UpdateServerProcess();

    // Starts the server and waits until it listens (at most 10 s). False with Error() set otherwise.
    bool Start(const UpdateServerOptions& options);
    // SIGTERM and wait; returns the exit status (0 for a clean end), or -1 when nothing ran.
    int Stop();

    int Port() const { return m_nPort; }
    const std::string& LogPath() const { return m_strLog; }
    const std::string& Error() const { return m_strError; }

private:
    pid_t m_pid = -1;
    int m_nPort = -1;
    std::string m_strDir;
    std::string m_strLog;
    std::string m_strError;
};

// Where update-server of this build is.
std::string UpdateServerPath();

// A signing key made afresh for a test: base64 of its 32-byte seed on one line in `seed_file` (what
// update-server signs with, --signing-key) and of its public key in `public_file` (what the wizard
// trusts). False when libsodium cannot start.
bool WriteFreshSigningKey(const std::string& seed_file, const std::string& public_file);

}  // namespace lumiro::labkit
