// Connect and total limits on the spooler's requests, the bounded printer answer, and cancelling.
#include "printing/cups_limits.h"

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <mutex>
#include <system_error>
#include <thread>

#include "platform/os/debug_trace.h"

LUMIRO_TRACE_CHANNEL(printing);

namespace lumiro::printing {
namespace {

using Clock = std::chrono::steady_clock;
constexpr auto WATCH_STEP = std::chrono::milliseconds(50);  // how soon a cancel cuts a request

std::mutex g_settingsLock;
SpoolerSettings g_settings;  // guarded by g_settingsLock

thread_local SpoolerCancel* t_cancel = nullptr;

// Shuts `http` down once the deadline passes or the current add is cancelled, and again on every step
// after that (libcups may reconnect), until the request is over.
class RequestWatch {
public:
    RequestWatch(http_t* http, int limit_ms) {
        const Clock::time_point deadline = Clock::now() + std::chrono::milliseconds(limit_ms);
        SpoolerCancel* cancel = t_cancel;
        try {
            m_thread = std::thread([this, http, deadline, cancel] {
                std::unique_lock<std::mutex> hold(m_lock);
                while (!m_bDone) {
                    if (Clock::now() >= deadline || (cancel != nullptr && cancel->Cancelled())) httpShutdown(http);
                    m_wake.wait_for(hold, WATCH_STEP);
                }
            });
        } catch (const std::system_error&) {
            // No thread for the watch: the request runs with libcups' own time-outs only.
        }
    }
    ~RequestWatch() {
        {
            std::lock_guard<std::mutex> hold(m_lock);
            m_bDone = true;
        }
        m_wake.notify_all();
        if (m_thread.joinable()) m_thread.join();
    }
    RequestWatch(const RequestWatch&) = delete;
    RequestWatch& operator=(const RequestWatch&) = delete;

private:
    std::mutex m_lock;
    std::condition_variable m_wake;
    bool m_bDone = false;  // guarded by m_lock
    std::thread m_thread;
};

// ippReadIO's source: the HTTP body, refused past the limit.
struct BoundedBody {
    http_t* http;
    std::size_t limit;
    std::size_t read = 0;
};

ssize_t ReadBounded(void* context, ipp_uchar_t* buffer, size_t bytes) {
    auto* body = static_cast<BoundedBody*>(context);
    if (body->read >= body->limit) return -1;
    if (bytes > body->limit - body->read) bytes = body->limit - body->read;
    const ssize_t got = httpRead2(body->http, reinterpret_cast<char*>(buffer), bytes);
    if (got > 0) body->read += static_cast<std::size_t>(got);
    return got;
}

// POSTs the request and waits for the answer's head, the way cupsSendRequest does but without its
// authentication: libcups answers a 401 there by asking the thread's password callback and
// sending the result (or a Kerberos ticket) to whoever asked. A printer gets no log-in, so its
// 401 is simply the answer.
http_status_t PostWithoutLogIn(http_t* http, ipp_t* request, const char* resource) {
    httpSetAuthString(http, nullptr, nullptr);
    httpClearFields(http);
    httpSetField(http, HTTP_FIELD_CONTENT_TYPE, "application/ipp");
    httpSetLength(http, ippLength(request));
    if (httpPost(http, resource) != 0) return HTTP_STATUS_ERROR;
    ippSetState(request, IPP_STATE_IDLE);
    for (ipp_state_t state = IPP_STATE_IDLE; state != IPP_STATE_DATA;) {
        state = ippWrite(http, request);
        if (state == IPP_STATE_ERROR) return HTTP_STATUS_ERROR;
    }
    http_status_t status = HTTP_STATUS_CONTINUE;
    while (status == HTTP_STATUS_CONTINUE) status = httpUpdate(http);
    return status;
}

// What a request asks for, for the trace: the operation, the printer or queue it names, and where it
// is posted. Only these: a request never carries a password, but a connection may, so nothing of the
// connection is written.
std::string RequestText(ipp_t* request, const char* resource) {
    ipp_attribute_t* uri = ippFindAttribute(request, "printer-uri", IPP_TAG_URI);
    const char* value = uri != nullptr ? ippGetString(uri, 0, nullptr) : nullptr;
    std::string text = ippOpString(ippGetOperation(request));
    if (value != nullptr) text += std::string(" ") + UriForTrace(value);
    return text + " (posted to " + resource + ")";
}

}  // namespace

std::string UriForTrace(const std::string& uri) {
    const std::size_t scheme = uri.find("://");
    if (scheme == std::string::npos) return uri;
    const std::size_t host = scheme + 3;
    const std::size_t path = uri.find('/', host);
    const std::size_t at = uri.rfind('@', path == std::string::npos ? uri.size() : path);
    if (at == std::string::npos || at < host) return uri;
    return uri.substr(0, host) + uri.substr(at + 1);
}

ipp_t* DoQuickSpoolerRequest(http_t* http, ipp_t* request, const char* resource) {
    TRACE("to CUPS: %s", RequestText(request, resource).c_str());
    ipp_t* response = cupsDoRequest(http, request, resource);
    TRACE("CUPS answers %s", ippErrorString(cupsLastError()));
    return response;
}

SpoolerSettings CurrentSpoolerSettings() {
    std::lock_guard<std::mutex> hold(g_settingsLock);
    return g_settings;
}

void SetSpoolerSettings(const SpoolerSettings& settings) {
    std::lock_guard<std::mutex> hold(g_settingsLock);
    g_settings = settings;
}

void ResetSpoolerSettings() { SetSpoolerSettings(SpoolerSettings{}); }

CancelScope::CancelScope(SpoolerCancel* cancel) : m_pPrevious(t_cancel) { t_cancel = cancel; }
CancelScope::~CancelScope() { t_cancel = m_pPrevious; }

SpoolerCancel* CurrentCancel() { return t_cancel; }
bool CurrentAddCancelled() { return t_cancel != nullptr && t_cancel->Cancelled(); }

http_t* ConnectToPrinterHost(const char* host, int port) {
    if (CurrentAddCancelled()) return nullptr;
    return httpConnect2(host, port, nullptr, AF_INET, HTTP_ENCRYPTION_IF_REQUESTED, 1,
                        CurrentSpoolerSettings().printer_connect_ms, t_cancel != nullptr ? t_cancel->ConnectFlag() : nullptr);
}

http_t* ConnectToLocalSpooler() {
    if (CurrentAddCancelled()) return nullptr;
    return httpConnect2(cupsServer(), ippPort(), nullptr, AF_UNSPEC, cupsEncryption(), 1,
                        CurrentSpoolerSettings().spooler_connect_ms, t_cancel != nullptr ? t_cancel->ConnectFlag() : nullptr);
}

ipp_t* DoSpoolerRequest(http_t* http, ipp_t* request, const char* resource) {
    if (CurrentAddCancelled()) {
        ippDelete(request);
        return nullptr;
    }
    TRACE("to CUPS: %s", RequestText(request, resource).c_str());
    ipp_t* response = nullptr;
    {
        RequestWatch watch(http, CurrentSpoolerSettings().spooler_request_ms);
        response = cupsDoRequest(http, request, resource);
    }
    TRACE("CUPS answers %s", ippErrorString(cupsLastError()));
    return response;
}

ipp_t* DoPrinterRequest(http_t* http, ipp_t* request, const char* resource, ipp_status_t* status) {
    const SpoolerSettings settings = CurrentSpoolerSettings();
    ipp_t* response = nullptr;
    bool wants_log_in = false;
    if (CurrentAddCancelled()) TRACE("the printer is not asked: the add is cancelled");
    if (!CurrentAddCancelled()) {
        TRACE("to the printer: %s", RequestText(request, resource).c_str());
        RequestWatch watch(http, settings.printer_request_ms);
        const http_status_t http_status = PostWithoutLogIn(http, request, resource);
        wants_log_in = http_status == HTTP_STATUS_UNAUTHORIZED;
        if (http_status == HTTP_STATUS_OK) {
            response = ippNew();
            BoundedBody body{http, settings.printer_answer_limit};
            ipp_state_t state = IPP_STATE_IDLE;
            do {
                state = ippReadIO(&body, ReadBounded, 1, nullptr, response);
            } while (state != IPP_STATE_DATA && state != IPP_STATE_ERROR);
            if (state == IPP_STATE_ERROR) {
                ippDelete(response);
                response = nullptr;
            }
        }
    }
    ippDelete(request);
    if (status != nullptr) {
        *status = response != nullptr ? ippGetStatusCode(response)
                  : wants_log_in      ? IPP_STATUS_ERROR_NOT_AUTHENTICATED
                                      : IPP_STATUS_ERROR_INTERNAL;
    }
    TRACE("the printer answers %s", response != nullptr ? ippErrorString(ippGetStatusCode(response))
                         : wants_log_in      ? "asks for a log-in (HTTP 401)"
                                             : "no IPP answer within the limits");
    return response;
}

bool PrinterAskedForLogIn(ipp_status_t status) {
    return status == IPP_STATUS_ERROR_NOT_AUTHENTICATED || status == IPP_STATUS_ERROR_NOT_AUTHORIZED ||
           status == IPP_STATUS_ERROR_CUPS_AUTHENTICATION_CANCELED;
}

}  // namespace lumiro::printing
