// devicesim: simulated printer-server boxes answering the link protocol on one interface of a lab namespace.
//
//   devicesim --iface lan0 --boxes FILE [--log FILE] [--ready FILE]
//
// Runs only inside a network namespace that tools/netlab made (a "*-lan" namespace under
// /run/netns), never in the machine's own namespace, so its frames never reach a real network.
// Captures the link protocol's EtherType on the interface (incoming frames only) and sends what the
// boxes of the box file answer (simulator.h, box_file.h). Writes one log line per frame received
// and per frame sent, to --log (appended) or standard error:
//   12:00:01.234 recv search src=... dst=ff:ff:ff:ff:ff:ff bytes=60 type=1 sub=1 flags=0x00 cmd=0 seq=1 frag=14
//   12:00:01.235 send answer box=box-1 behaviour=normal src=... dst=... flags=0x80 seq=1 frag=96 bytes=126
//   12:00:04.240 recv closing ...   12:00:04.241 send confirm ...
//   recv other ... (a protocol frame the boxes leave alone), recv ignored: ..., send-failed ...
// --ready FILE is created once capture runs, so that scripts can wait for it. SIGTERM or SIGINT end it.
#include <pcap/pcap.h>
#include <poll.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/time.h>

#include <cerrno>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <filesystem>
#include <string>
#include <thread>

#include "link/lab_guard.h"
#include "tools/devicesim/box_file.h"
#include "tools/devicesim/simulator.h"

namespace {

volatile std::sig_atomic_t g_stop = 0;

void OnSignal(int) { g_stop = 1; }

struct Options {
    std::string iface;
    std::string boxes;
    std::string log;
    std::string ready;
};

bool ParseOptions(int argc, char** argv, Options& options) {
    for (int i = 1; i < argc; ++i) {
        const std::string arg = argv[i];
        if (i + 1 >= argc) return false;
        const std::string value = argv[++i];
        if (arg == "--iface") options.iface = value;
        else if (arg == "--boxes") options.boxes = value;
        else if (arg == "--log") options.log = value;
        else if (arg == "--ready") options.ready = value;
        else return false;
    }
    return !options.iface.empty() && !options.boxes.empty();
}

class Log {
public:
    explicit Log(FILE* file) : m_pFile(file) {}
    void Line(const std::string& text) {
        timeval now;
        ::gettimeofday(&now, nullptr);
        tm parts;
        ::localtime_r(&now.tv_sec, &parts);
        std::fprintf(m_pFile, "%02d:%02d:%02d.%03ld %s\n", parts.tm_hour, parts.tm_min, parts.tm_sec,
                     static_cast<long>(now.tv_usec / 1000), text.c_str());
        std::fflush(m_pFile);
    }

private:
    FILE* m_pFile;
};

struct Context {
    pcap_t* pcap;
    const devicesim::Simulator* simulator;
    Log* log;
};

const char* KindName(devicesim::ReceivedKind kind) {
    switch (kind) {
        case devicesim::ReceivedKind::Search: return "search";
        case devicesim::ReceivedKind::Closing: return "closing";
        case devicesim::ReceivedKind::Other: return "other";
        case devicesim::ReceivedKind::Ignored: break;
    }
    return "ignored";
}

// A send that the kernel refuses for lack of buffer space is tried again after a short pause, so
// that a hundred boxes answering at once lose nothing.
bool SendChecked(pcap_t* pcap, const std::vector<BYTE>& bytes) {
    for (int attempt = 0; attempt < 200; ++attempt) {
        if (pcap_sendpacket(pcap, bytes.data(), static_cast<int>(bytes.size())) == 0) return true;
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    return false;
}

void OnFrame(u_char* user, const pcap_pkthdr* header, const u_char* bytes) {
    Context& context = *reinterpret_cast<Context*>(user);
    devicesim::Received received;
    const std::vector<devicesim::Reply> replies = context.simulator->Receive(bytes, header->caplen, &received);
    const char* kind = KindName(received.kind);
    if (received.kind == devicesim::ReceivedKind::Ignored) {
        context.log->Line("recv " + received.summary);
    } else {
        context.log->Line(std::string("recv ") + kind + " " + received.summary);
    }
    for (const devicesim::Reply& reply : replies) {
        const bool sent = SendChecked(context.pcap, reply.bytes);
        context.log->Line(std::string(sent ? "send " : "send-failed ") + devicesim::DescribeReply(reply) +
                          (sent ? "" : std::string(" error=") + pcap_geterr(context.pcap)));
    }
}

pcap_t* OpenCapture(const std::string& iface, std::string& error) {
    char errbuf[PCAP_ERRBUF_SIZE] = {};
    pcap_t* pcap = pcap_create(iface.c_str(), errbuf);
    if (pcap == nullptr) {
        error = errbuf;
        return nullptr;
    }
    pcap_set_snaplen(pcap, 1514);
    // The boxes' own MACs differ from the interface's: frames addressed to one of them must be seen.
    pcap_set_promisc(pcap, 1);
    pcap_set_immediate_mode(pcap, 1);
    pcap_set_buffer_size(pcap, 4 << 20);
    pcap_set_timeout(pcap, 10);
    bpf_program filter;
    if (pcap_activate(pcap) < 0 || pcap_setdirection(pcap, PCAP_D_IN) != 0 ||
        pcap_compile(pcap, &filter, "ether proto 0x887e", 1, PCAP_NETMASK_UNKNOWN) != 0) {
        error = pcap_geterr(pcap);
        pcap_close(pcap);
        return nullptr;
    }
    const int set = pcap_setfilter(pcap, &filter);
    pcap_freecode(&filter);
    if (set != 0 || pcap_setnonblock(pcap, 1, errbuf) != 0) {
        error = set != 0 ? pcap_geterr(pcap) : errbuf;
        pcap_close(pcap);
        return nullptr;
    }
    return pcap;
}

}  // namespace

int main(int argc, char** argv) {
    Options options;
    if (!ParseOptions(argc, argv, options)) {
        std::fprintf(stderr, "usage: devicesim --iface IFACE --boxes FILE [--log FILE] [--ready FILE]\n");
        return 2;
    }
    std::string lab;
    // The thread that opens the interface is the one whose namespace counts.
    if (!lumiro::link::ThreadInLabNamespace("-lan", &lab)) {
        std::fprintf(stderr,
                     "devicesim: refusing to run outside a lab namespace; start it through tools/netlab "
                     "(ip netns exec <prefix>-lan devicesim ...)\n");
        return 3;
    }
    const devicesim::BoxFileResult boxes = devicesim::LoadBoxFile(options.boxes);
    if (!boxes.error.empty()) {
        std::fprintf(stderr, "devicesim: %s\n", boxes.error.c_str());
        return 2;
    }
    FILE* log_file = stderr;
    if (!options.log.empty()) {
        log_file = std::fopen(options.log.c_str(), "a");
        if (log_file == nullptr) {
            std::fprintf(stderr, "devicesim: cannot open log %s: %s\n", options.log.c_str(), std::strerror(errno));
            return 2;
        }
    }
    Log log(log_file);

    std::string error;
    pcap_t* pcap = OpenCapture(options.iface, error);
    if (pcap == nullptr) {
        std::fprintf(stderr, "devicesim: cannot capture on %s: %s\n", options.iface.c_str(), error.c_str());
        return 1;
    }
    struct sigaction action = {};
    action.sa_handler = OnSignal;
    sigemptyset(&action.sa_mask);
    sigaction(SIGTERM, &action, nullptr);
    sigaction(SIGINT, &action, nullptr);

    const devicesim::Simulator simulator(boxes.boxes);
    Context context{pcap, &simulator, &log};
    log.Line("start iface=" + options.iface + " namespace=" + lab + " boxes=" + std::to_string(boxes.boxes.size()));
    if (!options.ready.empty()) {
        if (FILE* ready = std::fopen(options.ready.c_str(), "w")) std::fclose(ready);
    }

    pollfd fd = {pcap_get_selectable_fd(pcap), POLLIN, 0};
    int status = 0;
    while (!g_stop) {
        const int ready = ::poll(&fd, 1, 200);
        if (ready < 0 && errno != EINTR) {
            status = 1;
            break;
        }
        if (pcap_dispatch(pcap, -1, OnFrame, reinterpret_cast<u_char*>(&context)) < 0) {
            log.Line(std::string("capture-failed ") + pcap_geterr(pcap));
            status = 1;
            break;
        }
    }
    log.Line("stop");
    pcap_close(pcap);
    if (log_file != stderr) std::fclose(log_file);
    return status;
}
