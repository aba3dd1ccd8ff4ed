/* lumiro-capture: the small program that alone holds the raw-network right (cap_net_raw) and opens,
 * sends on and reads the wizard's capture handles for it, over the socket pair on descriptor 3.
 *
 * It trusts nothing it is given: its environment is wiped before anything else runs, its one
 * argument can only restrict it, every request is length-checked, and it opens only adapters that
 * are up and of the Ethernet kind (wired or wireless, never loopback), captures only the link
 * protocol's inbound frames through a kernel filter, without promiscuous mode, and sends only frames
 * of that protocol from the adapter's own address, to broadcast or to a station that answered on
 * that adapter, at a bounded rate. It ends when the program goes (end of the socket, or the parent's
 * death signal). Plain C with libc and libpcap only. */
#define _GNU_SOURCE
#include <dirent.h>
#include <errno.h>
#include <linux/capability.h>
#include <net/if.h>
#include <net/if_arp.h>
#include <netinet/in.h>
#include <pcap/pcap.h>
#include <poll.h>
#include <signal.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/ioctl.h>
#include <sys/prctl.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <time.h>
#include <unistd.h>

#include "platform/capture_helper/capture_rules.h"

#define SNAPLEN CAPTURE_FRAME_MAX
#define READ_TIMEOUT_MS 1
/* The kernel's capture buffer: a hundred boxes answer a search in about 105 KB and the program
 * drains them every millisecond; only they pass the filter, so half a megabyte is plenty. */
#define CAPTURE_BUFFER_BYTES (512 * 1024)
/* The kernel passes only the link protocol addressed to the adapter or to everyone: without
 * promiscuous mode a virtual or bridged adapter still hands packet sockets frames for other
 * stations. Outgoing frames are left out by the capture's direction (libpcap asks the kernel not to
 * copy them); "inbound" in the filter itself would lose answers that arrive together. */
#define LINK_FILTER_FORMAT "ether proto 0x887e and (ether dst %02x:%02x:%02x:%02x:%02x:%02x or ether broadcast)"

struct slot {
    pcap_t* handle;
    int ifindex;
    uint8_t mac[6];
};

static struct slot g_slots[CAPTURE_SLOTS];
static struct capture_answered g_answered;
static struct capture_rate g_rate;
static int g_lab_only;

static uint64_t now_ms(void) {
    struct timespec ts;
    clock_gettime(CLOCK_MONOTONIC, &ts);
    return (uint64_t)ts.tv_sec * 1000u + (uint64_t)ts.tv_nsec / 1000000u;
}

static void reply(uint8_t kind, uint8_t slot, const void* payload, size_t length) {
    uint8_t message[CAPTURE_MESSAGE_MAX];
    if (length > CAPTURE_PAYLOAD_MAX) length = CAPTURE_PAYLOAD_MAX;
    const size_t total = capture_put_header(message, kind, slot, (uint32_t)length);
    if (length > 0) memcpy(message + CAPTURE_HEADER_BYTES, payload, length);
    /* A program that went away ends the helper at its next read. */
    (void)send(CAPTURE_SOCKET_FD, message, total, MSG_NOSIGNAL);
}

static void reply_failed(uint8_t slot, const char* text) {
    size_t length = strlen(text);
    reply(CAPTURE_FAILED, slot, text, length < CAPTURE_TEXT_MAX ? length : CAPTURE_TEXT_MAX);
}

static int same_file(const char* a, const char* b) {
    struct stat sa, sb;
    return stat(a, &sa) == 0 && stat(b, &sb) == 0 && sa.st_dev == sb.st_dev && sa.st_ino == sb.st_ino;
}

/* The test suite's catch: inside one of the lab's wizard-side namespaces ("*-pc" under /run/netns),
 * never in the namespace of process 1. Anything that cannot be checked counts as outside. */
static int in_lab_namespace(void) {
    static const char OWN[] = "/proc/self/ns/net";
    static const char SUFFIX[] = "-pc";
    if (same_file(OWN, "/proc/1/ns/net")) return 0;
    DIR* dir = opendir("/run/netns");
    if (dir == NULL) return 0;
    int found = 0;
    struct dirent* entry;
    while (!found && (entry = readdir(dir)) != NULL) {
        const size_t length = strlen(entry->d_name);
        if (length <= sizeof SUFFIX - 1 || strcmp(entry->d_name + length - (sizeof SUFFIX - 1), SUFFIX) != 0) continue;
        char path[300];
        snprintf(path, sizeof path, "/run/netns/%s", entry->d_name);
        found = same_file(path, OWN);
    }
    closedir(dir);
    return found;
}

/* The adapter's index and MAC when it is up and of the Ethernet kind; else why not. */
static const char* check_adapter(const char* name, int* ifindex, uint8_t mac[6]) {
    const int fd = socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0);
    if (fd < 0) return "cannot look at the adapter";
    struct ifreq request;
    memset(&request, 0, sizeof request);
    snprintf(request.ifr_name, sizeof request.ifr_name, "%s", name);
    const char* why = NULL;
    if (ioctl(fd, SIOCGIFFLAGS, &request) != 0) {
        why = "no such adapter";
    } else if ((request.ifr_flags & IFF_LOOPBACK) != 0) {
        why = "a loopback adapter is never searched";
    } else if ((request.ifr_flags & IFF_UP) == 0) {
        why = "the adapter is not up";
    } else if (ioctl(fd, SIOCGIFHWADDR, &request) != 0 || request.ifr_hwaddr.sa_family != ARPHRD_ETHER) {
        why = "not an Ethernet or wireless adapter";
    } else {
        memcpy(mac, request.ifr_hwaddr.sa_data, 6);
        if (ioctl(fd, SIOCGIFINDEX, &request) != 0) {
            why = "no such adapter";
        } else {
            *ifindex = request.ifr_ifindex;
        }
    }
    close(fd);
    return why;
}

static void close_slot(struct slot* slot) {
    if (slot->handle != NULL) pcap_close(slot->handle);
    memset(slot, 0, sizeof *slot);
}

static void handle_open(uint8_t index, const uint8_t* payload, uint32_t length) {
    struct slot* slot = &g_slots[index];
    close_slot(slot);
    char name[CAPTURE_DEVICE_NAME_MAX + 1];
    memcpy(name, payload, length);
    name[length] = 0;
    if (g_lab_only && !in_lab_namespace()) {
        reply_failed(index, "refusing to open a capture device outside the network lab (the helper was started lab-only)");
        return;
    }
    int ifindex = 0;
    uint8_t mac[6];
    const char* why = check_adapter(name, &ifindex, mac);
    if (why != NULL) {
        reply_failed(index, why);
        return;
    }
    char errbuf[PCAP_ERRBUF_SIZE] = {0};
    pcap_t* handle = pcap_create(name, errbuf);
    if (handle == NULL) {
        reply_failed(index, errbuf);
        return;
    }
    /* Immediate, non-blocking, polled with a 1 ms bound: every NEXT is answered at once. */
    if (pcap_set_snaplen(handle, SNAPLEN) != 0 || pcap_set_promisc(handle, 0) != 0 ||
        pcap_set_timeout(handle, READ_TIMEOUT_MS) != 0 || pcap_set_immediate_mode(handle, 1) != 0 ||
        pcap_set_buffer_size(handle, CAPTURE_BUFFER_BYTES) != 0 || pcap_activate(handle) < 0) {
        reply_failed(index, pcap_geterr(handle));
        pcap_close(handle);
        return;
    }
    char expression[128];
    snprintf(expression, sizeof expression, LINK_FILTER_FORMAT, mac[0], mac[1], mac[2], mac[3], mac[4], mac[5]);
    struct bpf_program filter;
    if (pcap_compile(handle, &filter, expression, 1, PCAP_NETMASK_UNKNOWN) != 0) {
        reply_failed(index, pcap_geterr(handle));
        pcap_close(handle);
        return;
    }
    const int filtered = pcap_setfilter(handle, &filter);
    pcap_freecode(&filter);
    if (filtered != 0 || pcap_setdirection(handle, PCAP_D_IN) != 0 || pcap_setnonblock(handle, 1, errbuf) != 0) {
        reply_failed(index, errbuf[0] != 0 ? errbuf : pcap_geterr(handle));
        pcap_close(handle);
        return;
    }
    slot->handle = handle;
    slot->ifindex = ifindex;
    memcpy(slot->mac, mac, 6);
    reply(CAPTURE_DONE, index, mac, 6);
}

static void handle_send(uint8_t index, const uint8_t* frame, uint32_t length) {
    struct slot* slot = &g_slots[index];
    if (slot->handle == NULL) {
        reply_failed(index, "no adapter is open");
        return;
    }
    const char* why = capture_check_send(&g_answered, &g_rate, slot->ifindex, slot->mac, frame, length, now_ms());
    if (why != NULL) {
        reply_failed(index, why);
        return;
    }
    if (pcap_sendpacket(slot->handle, frame, (int)length) != 0) {
        reply_failed(index, pcap_geterr(slot->handle));
        return;
    }
    reply(CAPTURE_DONE, index, NULL, 0);
}

static int next_frame(pcap_t* handle, struct pcap_pkthdr** header, const u_char** bytes) {
    const int result = pcap_next_ex(handle, header, bytes);
    if (result != 0) return result;
    const int fd = pcap_get_selectable_fd(handle);
    if (fd < 0) return 0;
    struct pollfd ready = {fd, POLLIN, 0};
    if (poll(&ready, 1, READ_TIMEOUT_MS) <= 0) return 0;
    return pcap_next_ex(handle, header, bytes);
}

static void handle_next(uint8_t index) {
    struct slot* slot = &g_slots[index];
    if (slot->handle == NULL) {
        reply_failed(index, "no adapter is open");
        return;
    }
    struct pcap_pkthdr* header = NULL;
    const u_char* bytes = NULL;
    const int got = next_frame(slot->handle, &header, &bytes);
    if (got < 0) {
        reply_failed(index, pcap_geterr(slot->handle));
        return;
    }
    /* The kernel filter passes only the link protocol to this adapter; what slips past it anyway
     * (frames queued before the filter was set) is not handed on. */
    if (got != 1 || header == NULL || bytes == NULL || header->caplen > CAPTURE_FRAME_MAX ||
        !capture_is_for_adapter(bytes, header->caplen, slot->mac)) {
        reply(CAPTURE_NOTHING, index, NULL, 0);
        return;
    }
    capture_note_received(&g_answered, slot->ifindex, bytes, header->caplen);
    uint8_t payload[CAPTURE_PAYLOAD_MAX];
    const uint32_t wire = header->len;
    payload[0] = (uint8_t)wire;
    payload[1] = (uint8_t)(wire >> 8);
    payload[2] = (uint8_t)(wire >> 16);
    payload[3] = (uint8_t)(wire >> 24);
    memcpy(payload + 4, bytes, header->caplen);
    reply(CAPTURE_FRAME, index, payload, 4 + (size_t)header->caplen);
}

/* The raw right, asked with a raw IP socket that closes at once (a packet socket's close waits). */
static void handle_ask_right(uint8_t index) {
    uint8_t may = 1;
    const int fd = socket(AF_INET, SOCK_RAW | SOCK_CLOEXEC, IPPROTO_RAW);
    if (fd >= 0) {
        close(fd);
    } else if (errno == EPERM || errno == EACCES) {
        may = 0;
    }
    reply(CAPTURE_DONE, index, &may, 1);
}

/* Run as root, the helper keeps no right but the one it is for. */
static void keep_only_raw_right(void) {
    struct __user_cap_header_struct header = {_LINUX_CAPABILITY_VERSION_3, 0};
    struct __user_cap_data_struct data[2];
    if (syscall(SYS_capget, &header, data) != 0) return;
    const uint32_t raw = 1u << CAP_NET_RAW;
    const uint32_t had = data[0].permitted & raw;
    memset(data, 0, sizeof data);
    data[0].permitted = had;
    data[0].effective = had;
    (void)syscall(SYS_capset, &header, data);
}

int main(int argc, char** argv) {
    /* Nothing from the caller's environment reaches libpcap or the C library's later calls. */
    clearenv();
    /* The helper lives no longer than the program that started it: the parent's death signal, and
     * the end of the socket for a program that ended before this line. */
    if (prctl(PR_SET_PDEATHSIG, SIGKILL) != 0) return 1;
    for (int i = 1; i < argc; ++i) {
        if (strcmp(argv[i], CAPTURE_LAB_ONLY_ARGUMENT) == 0) {
            g_lab_only = 1;
        } else {
            fprintf(stderr, "lumiro-capture: unknown argument (it is started by lumiro-wizard)\n");
            return 2;
        }
    }
    int type = 0;
    socklen_t type_length = sizeof type;
    if (getsockopt(CAPTURE_SOCKET_FD, SOL_SOCKET, SO_TYPE, &type, &type_length) != 0 || type != SOCK_SEQPACKET) {
        fprintf(stderr, "lumiro-capture: descriptor 3 is not the program's socket (it is started by lumiro-wizard)\n");
        return 2;
    }
    /* Nothing else the program had open stays open here. */
    (void)syscall(SYS_close_range, CAPTURE_SOCKET_FD + 1, ~0u, 0);
    keep_only_raw_right();
    (void)prctl(PR_SET_NO_NEW_PRIVS, 1, 0, 0, 0);

    uint8_t message[CAPTURE_MESSAGE_MAX];
    for (;;) {
        const ssize_t got = recv(CAPTURE_SOCKET_FD, message, sizeof message, MSG_TRUNC);
        if (got == 0) break; /* the program closed its end, or ended */
        if (got < 0) {
            if (errno == EINTR) continue;
            break;
        }
        const int truncated = (size_t)got > sizeof message;
        struct capture_request request;
        const char* why = capture_read_request(message, truncated ? sizeof message : (size_t)got, truncated, &request);
        if (why != NULL) {
            reply_failed(0, why);
            continue;
        }
        switch (request.kind) {
        case CAPTURE_ASK_RIGHT:
            handle_ask_right(request.slot);
            break;
        case CAPTURE_OPEN:
            handle_open(request.slot, request.payload, request.length);
            break;
        case CAPTURE_SEND:
            handle_send(request.slot, request.payload, request.length);
            break;
        case CAPTURE_NEXT:
            handle_next(request.slot);
            break;
        case CAPTURE_CLOSE:
            close_slot(&g_slots[request.slot]);
            reply(CAPTURE_DONE, request.slot, NULL, 0);
            break;
        default:
            reply_failed(request.slot, "unknown request");
            break;
        }
    }
    for (unsigned i = 0; i < CAPTURE_SLOTS; ++i) close_slot(&g_slots[i]);
    return 0;
}
