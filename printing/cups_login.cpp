// The log-in to CUPS: libcups' user name and password callback per thread, and what a refusal
// for want of rights looks like.
#include "printing/cups_login.h"

#include <cups/cups.h>
#include <strings.h>
#include <sys/socket.h>
#include <sys/un.h>

#include <cstdlib>
#include <cstring>
#include <fstream>
#include <sstream>

#include "platform/os/debug_trace.h"
#include "platform/os/text.h"

LUMIRO_TRACE_CHANNEL(printing);

namespace lumiro::printing {
namespace {

// Used when cups-files.conf cannot be read or names no SystemGroup.
constexpr const char* DEFAULT_ADMIN_GROUP = "lpadmin";
// Used when CUPS_SERVERROOT is unset or is not an absolute path.
constexpr const char* DEFAULT_SERVER_ROOT = "/etc/cups";
constexpr const char* USUAL_LOCAL_SOCKET = "/run/cups/cups.sock";

// The log-in of this thread, and whether libcups has had its password already.
thread_local const SpoolerCredentials* t_login = nullptr;
// Lets each login hand over its password at most once. A second request, such as after a wrong
// password, gets null instead of the same password again. Both SpoolerLogin's constructor and
// destructor reset it.
thread_local bool t_passwordGiven = false;
// The callback is registered per thread, so each thread registers it once, on its first
// SpoolerLogin.
thread_local bool t_callbackSet = false;

// Where `http` is connected; false when libcups has no address for it.
bool AskerOf(http_t* http, PasswordAsker* asker) {
    http_addr_t* address = http != nullptr ? httpGetAddress(http) : nullptr;
    if (address == nullptr) return false;
    if (address->addr.sa_family == AF_LOCAL) {
        // sun_path need not end in a NUL, so its length is bounded by the array's size.
        asker->local_socket.assign(address->un.sun_path, strnlen(address->un.sun_path, sizeof address->un.sun_path));
        return !asker->local_socket.empty();
    }
    char host[HTTP_MAX_HOST] = {};
    if (httpGetHostname(http, host, sizeof host) == nullptr) return false;
    asker->host = host;
    asker->port = httpAddrPort(address);
    return true;
}

// The prompt, method, resource and user-data arguments are ignored. Only the connection decides
// whether the password is given.
const char* AnswerPasswordRequest(const char*, http_t* http, const char*, const char*, void*) {
    if (t_login == nullptr || t_passwordGiven) {
        TRACE("a password is asked for: %s", t_login == nullptr ? "no log-in was given" : "the log-in was tried once already");
        return nullptr;  // cancels the request
    }
    PasswordAsker asker;
    const char* server = cupsServer();
    // The password goes only to the server libcups is set to use. A connection to any other host,
    // port or socket is refused. In the trace, one of local_socket and host is empty.
    if (!AskerOf(http, &asker) || server == nullptr || !IsThisComputersSpooler(asker, server, ippPort())) {
        TRACE("a password is asked for by %s%s:%d, not this computer's CUPS: refused", asker.local_socket.c_str(),
              asker.host.c_str(), asker.port);
        return nullptr;
    }
    TRACE("this computer's CUPS (%s) asks for the log-in of user %s: given", server, t_login->user.c_str());
    t_passwordGiven = true;
    // This points into the caller's credentials, so they must outlive the SpoolerLogin that stored
    // them.
    return t_login->password.c_str();
}

}  // namespace

// A server starting with '/' is a local socket and matches only by path. Otherwise the host must
// match without regard to case and the port must be equal. For example, "localhost" on 631 matches
// an asker at "LOCALHOST":631 but not at :8631.
bool IsThisComputersSpooler(const PasswordAsker& asker, const std::string& server, int server_port) {
    if (server.empty()) return false;
    if (server.front() == '/') return !asker.local_socket.empty() && asker.local_socket == server;
    return asker.local_socket.empty() && !asker.host.empty() && strcasecmp(asker.host.c_str(), server.c_str()) == 0 &&
           asker.port == server_port;
}

void NeverPromptOnTerminal() {
    if (t_callbackSet) return;
    cupsSetPasswordCB2(AnswerPasswordRequest, nullptr);
    t_callbackSet = true;
}

// The previous user name is kept so the destructor can restore it with cupsSetUser.
SpoolerLogin::SpoolerLogin(const SpoolerCredentials& credentials) : m_previousUser(cupsUser()) {
    NeverPromptOnTerminal();
    t_login = &credentials;
    t_passwordGiven = false;
    cupsSetUser(credentials.user.c_str());
}

SpoolerLogin::~SpoolerLogin() {
    t_login = nullptr;
    t_passwordGiven = false;
    cupsSetUser(m_previousUser.c_str());
}

// This reads the calling thread's last libcups status, so it must be called right after the
// request it judges.
bool LastRequestRefusedForRights() {
    const ipp_status_t status = cupsLastError();
    return status == IPP_STATUS_ERROR_FORBIDDEN || status == IPP_STATUS_ERROR_NOT_AUTHENTICATED ||
           status == IPP_STATUS_ERROR_NOT_AUTHORIZED || status == IPP_STATUS_ERROR_CUPS_AUTHENTICATION_CANCELED;
}

// The first SystemGroup line that names a group decides the result. "SystemGroup root lpadmin"
// gives "lpadmin", while "SystemGroup root" gives "root". A SystemGroup line with no groups is
// skipped.
std::string PrinterAdminGroupIn(const std::string& cups_files_conf) {
    std::istringstream lines(cups_files_conf);
    std::string line;
    while (std::getline(lines, line)) {
        std::istringstream words(line);
        std::string directive, group, first;
        if (!(words >> directive) || directive != "SystemGroup") continue;
        // Debian lists "root lpadmin": the root group is nobody's way in, so the first other one
        // is the group to name.
        while (words >> group) {
            if (first.empty()) first = group;
            if (group != "root") return group;
        }
        if (!first.empty()) return first;
    }
    return "";
}

std::string PrinterAdminGroup() {
    const char* root = std::getenv("CUPS_SERVERROOT");
    const std::string folder = root != nullptr && root[0] == '/' ? root : DEFAULT_SERVER_ROOT;
    // If the file cannot be opened, the text stays empty, the parse gives "", and the default
    // group is used.
    std::ifstream in(folder + "/cups-files.conf");
    std::stringstream text;
    text << in.rdbuf();
    const std::string group = PrinterAdminGroupIn(text.str());
    return group.empty() ? DEFAULT_ADMIN_GROUP : group;
}

// The message names the administrators' group and tells the user to join it or enter the name and
// password of a user who may manage printers.
std::wstring RefusedForRightsMessage() {
    const std::wstring group = platform::Utf8ToWide(PrinterAdminGroup());
    return L"프린터를 추가하려면 프린터를 관리할 권한이 필요합니다. 이 사용자를 '" + group +
           L"' 그룹에 넣거나, 프린터를 관리할 수 있는 사용자의 이름과 암호를 입력하십시오.";
}

// For display only. A missing or empty server, or either usual socket path, is shown as
// "localhost". Any other socket path or host name is shown as it is.
std::string SpoolerServerForPeople() {
    const char* server = cupsServer();
    if (server == nullptr || server[0] == '\0') return "localhost";
    const std::string name = server;
    if (name == USUAL_LOCAL_SOCKET || name == "/var/run/cups/cups.sock") return "localhost";
    return name;
}

}  // namespace lumiro::printing
