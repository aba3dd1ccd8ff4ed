// The program's side of the capture helper (lumiro-capture, next to the program): the process that
// alone holds the raw-network right opens, sends on and reads capture handles for this one.
//
// Ownership: the helper process and its socket are process-wide and owned here; a HelperCapture
// belongs to whoever opened it until HelperClose. Threading: any thread may call these; one request
// is on the socket at a time (a lock). The helper runs in the network namespace of the thread that
// started it; a thread in another namespace gets a new helper once no capture is open.
#pragma once

#include <pcap/pcap.h>
#include <sys/types.h>

#include <string>

namespace lumiro::platform {

// The helper's file name in the program's folder.
inline constexpr char CAPTURE_HELPER_NAME[] = "lumiro-capture";
// With this set (the tests' catch), the helper is started with its lab-only argument.
inline constexpr char CAPTURE_LAB_ONLY_VARIABLE[] = "LUMIRO_LAB_ONLY";

struct HelperCapture;

// Opens the adapter through the helper, starting one when none runs (or the last one ended).
// nullptr with the reason in errbuf (PCAP_ERRBUF_SIZE bytes) when the helper cannot start or refuses.
HelperCapture* HelperOpen(const char* device, char* errbuf);
// 0 when the helper sent the frame; -1 when it refused or failed (the reason for HelperPerror).
int HelperSend(HelperCapture* capture, const u_char* bytes, int length);
// As pcap_next_ex: 1 with a frame (valid until the next call on this capture), 0 when none came
// within about a millisecond, -1 on failure (the adapter went, or the helper ended).
int HelperNext(HelperCapture* capture, pcap_pkthdr** header, const u_char** bytes);
void HelperClose(HelperCapture* capture);
// Prints the last failure's text after the prefix and ": " on standard error.
void HelperPerror(HelperCapture* capture, const char* prefix);

// Whether the helper runs and may capture (its raw right); false when it cannot start. Starts it
// when none runs, and leaves it running for the searches.
bool HelperMayCapture();

// The running helper's process id, 0 when none runs (tests, diagnostics).
pid_t CaptureHelperPid();
// The helper's path; by default CAPTURE_HELPER_NAME in the folder of /proc/self/exe.
std::string CaptureHelperPath();
// Test seam: another helper program ("" restores the default). Takes effect at the next start.
void SetCaptureHelperPath(const std::string& path);

}  // namespace lumiro::platform
