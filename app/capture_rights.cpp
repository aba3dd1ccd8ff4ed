// The capture right, asked of libpcap (kept apart: libpcap's headers define SOCKET their own way).
#include "app/capture_rights.h"

#include <pcap/pcap.h>

bool MayCaptureRawFrames() {
    char error[PCAP_ERRBUF_SIZE] = {};
    pcap_t* handle = pcap_create("any", error);
    if (handle == nullptr) return false;
    const int status = pcap_activate(handle);
    pcap_close(handle);
    return status != PCAP_ERROR_PERM_DENIED;
}
