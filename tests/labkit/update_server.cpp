// Tests: starting, waiting for and stopping an update-server process.
#include "tests/labkit/update_server.h"

#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <sodium.h>

#include <cerrno>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <thread>
#include <vector>

// environ is handed to posix_spawn, so the server inherits the test process's whole environment.
extern char** environ;

namespace lumiro::labkit {
namespace {

namespace fs = std::filesystem;

// Both waits poll every POLL_STEP, so READY_WAIT allows about 500 checks (10 s / 20 ms) before
// giving up.
constexpr auto READY_WAIT = std::chrono::seconds(10);
constexpr auto STOP_WAIT = std::chrono::seconds(10);
constexpr auto POLL_STEP = std::chrono::milliseconds(20);

// The log and ready file always sit in dir; optional flags are added only when set, so empty
// strings and negative numbers are left out, while a cut_after of 0 still passes "--cut-after 0".
std::vector<std::string> Arguments(const UpdateServerOptions& options, const fs::path& dir) {
    std::vector<std::string> args = {UpdateServerPath(), "--listen", options.listen, "--port",
                                     std::to_string(options.port), "--version", options.version, "--log",
                                     (dir / "update-server.log").string(), "--ready", (dir / "ready").string()};
    if (!options.mode.empty()) args.insert(args.end(), {"--mode", options.mode});
    if (!options.files.empty()) args.insert(args.end(), {"--files", options.files});
    if (options.cut_after >= 0) args.insert(args.end(), {"--cut-after", std::to_string(options.cut_after)});
    if (options.pause_ms >= 0) args.insert(args.end(), {"--pause-ms", std::to_string(options.pause_ms)});
    if (!options.signature.empty()) args.insert(args.end(), {"--signature", options.signature});
    if (!options.signing_key.empty()) args.insert(args.end(), {"--signing-key", options.signing_key});
    return args;
}

}  // namespace

// Stop comes first so the process is gone before its folder is deleted; remove_all reports errors
// through ec instead of throwing from the destructor.
UpdateServerProcess::~UpdateServerProcess() {
    Stop();
    if (!m_strDir.empty()) {
        std::error_code ec;
        fs::remove_all(m_strDir, ec);
    }
}

bool UpdateServerProcess::Start(const UpdateServerOptions& options) {
    // Only a live child blocks Start; after Stop sets m_pid to -1 the object can start again and
    // reuses its folder.
    if (m_pid > 0) {
        m_strError = "already started";
        return false;
    }
    // The folder is made once per object. mkdtemp replaces the XXXXXX in place, which is why the
    // template is a writable array.
    if (m_strDir.empty()) {
        char dir_template[] = "/tmp/lumiro-update-server-XXXXXX";
        if (::mkdtemp(dir_template) == nullptr) {
            m_strError = std::string("cannot make a temporary folder: ") + std::strerror(errno);
            return false;
        }
        m_strDir = dir_template;
    }
    const fs::path dir = m_strDir;
    m_strLog = (dir / "update-server.log").string();
    std::error_code ec;
    // A ready file left by an earlier run would otherwise be read back at once as this run's port.
    fs::remove(dir / "ready", ec);

    const std::vector<std::string> args = Arguments(options, dir);
    std::vector<char*> argv;
    // The c_str pointers stay valid because args outlives argv and the spawn; the cast only fits
    // posix_spawn's char* signature.
    for (const std::string& a : args) argv.push_back(const_cast<char*>(a.c_str()));
    argv.push_back(nullptr);
    if (::posix_spawn(&m_pid, argv[0], nullptr, nullptr, argv.data(), environ) != 0) {
        m_pid = -1;
        m_strError = "cannot start " + args[0];
        return false;
    }
    const auto deadline = std::chrono::steady_clock::now() + READY_WAIT;
    // Each round tries to read the port from the ready file; an absent or still empty file fails
    // the read and the loop goes on.
    while (std::chrono::steady_clock::now() < deadline) {
        std::ifstream ready(dir / "ready");
        if (ready >> m_nPort) return true;
        int status = 0;
        // A match means the child ended before writing its port; it is reaped here, so Stop is not
        // needed.
        if (::waitpid(m_pid, &status, WNOHANG) == m_pid) {
            m_pid = -1;
            m_strError = "update-server ended before it listened (status " + std::to_string(status) + ")";
            return false;
        }
        std::this_thread::sleep_for(POLL_STEP);
    }
    m_strError = "update-server did not listen within 10 s";
    // The child is still running; Stop sends SIGTERM, reaps it and sets m_pid back to -1.
    Stop();
    return false;
}

int UpdateServerProcess::Stop() {
    // With no child known this returns at once, so the destructor's call after an explicit Stop
    // does nothing.
    if (m_pid <= 0) return -1;
    ::kill(m_pid, SIGTERM);
    int status = 0;
    const auto deadline = std::chrono::steady_clock::now() + STOP_WAIT;
    pid_t done = 0;
    // The loop ends when the child is reaped (done == m_pid), when waitpid fails (done < 0), or
    // when STOP_WAIT passes with done still 0.
    while ((done = ::waitpid(m_pid, &status, WNOHANG)) == 0 && std::chrono::steady_clock::now() < deadline)
        std::this_thread::sleep_for(POLL_STEP);
    if (done < 0) {
        status = -1;  // already collected elsewhere: the number may belong to another process now
    } else if (done != m_pid) {
        ::kill(m_pid, SIGKILL);
        ::waitpid(m_pid, &status, 0);
        // The child outlived SIGTERM for STOP_WAIT and was killed; -1 tells the caller it did not
        // end on its own.
        status = -1;
    }
    m_pid = -1;
    if (status < 0) return -1;
    // Exit codes pass through as they are; a death by signal becomes 128 plus the signal, e.g.
    // SIGTERM (15) gives 143.
    return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
}

std::string UpdateServerPath() { return LUMIRO_UPDATE_SERVER_PATH; }

// Both keys are derived from the random seed, so the seed file alone is enough to sign.
bool WriteFreshSigningKey(const std::string& seed_file, const std::string& public_file) {
    if (sodium_init() < 0) return false;
    unsigned char seed[crypto_sign_SEEDBYTES];
    unsigned char public_key[crypto_sign_PUBLICKEYBYTES];
    unsigned char secret_key[crypto_sign_SECRETKEYBYTES];
    randombytes_buf(seed, sizeof seed);
    crypto_sign_seed_keypair(public_key, secret_key, seed);
    // sodium_base64_encoded_len counts the terminating NUL, so the std::string stops at the end of
    // the encoded text.
    const auto base64 = [](const unsigned char* bytes, std::size_t size) {
        std::vector<char> text(sodium_base64_encoded_len(size, sodium_base64_VARIANT_ORIGINAL));
        sodium_bin2base64(text.data(), text.size(), bytes, size, sodium_base64_VARIANT_ORIGINAL);
        return std::string(text.data());
    };
    // Failed writes on these temporary streams are not reported; true only means libsodium
    // started.
    std::ofstream(seed_file) << base64(seed, sizeof seed) << "\n";
    std::ofstream(public_file) << base64(public_key, sizeof public_key) << "\n";
    return true;
}

}  // namespace lumiro::labkit
