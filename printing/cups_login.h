// Who CUPS is asked as when a printer is added. CUPS decides who may add printers: a member of its
// administration group (SystemGroup in cups-files.conf, "lpadmin" on Debian) is let in over the
// local socket by who they are; anyone else is refused, and may be let in only as another user,
// with that user's name and password (Basic authentication against the scheduler).
//
// libcups keeps its user name and its password callback per thread. Every thread that talks to
// CUPS through the spooler calls NeverPromptOnTerminal first: libcups' own callback reads a
// password from the terminal, which a program started from a menu does not have (it would hang).
// A SpoolerLogin, alive on a thread, makes that thread ask as its user and answers libcups'
// password request with its password, once: a wrong password ends the request as cancelled
// instead of asking again.
//
// The password is for this computer's CUPS and nothing else: the callback answers only a connection
// to the server libcups itself uses (its local socket, or the host cupsServer() names at ippPort()),
// never a printer or any other host that asks, whoever asks and however.
//
// Ownership: SpoolerLogin borrows the credentials it is given. Threading: everything here acts on
// the calling thread's libcups state only.
#pragma once

#include <string>

#include "platform/os/spooler_auth.h"

namespace lumiro::printing {

using lumiro::platform::SpoolerCredentials;

// Where a connection that asks for a password goes, as the rule below reads it.
struct PasswordAsker {
    std::string local_socket;  // the socket's path for a local-socket connection, else empty
    std::string host;          // the host name a network connection was made to
    int port = 0;
};

// True only for a connection to the CUPS server this computer uses: `server` as cupsServer() names
// it (a socket path, or a host name without its port) and `server_port` as ippPort() gives it.
bool IsThisComputersSpooler(const PasswordAsker& asker, const std::string& server, int server_port);

// Sets this thread's libcups password callback to ours (no terminal prompt); idempotent.
void NeverPromptOnTerminal();

// Ownership: borrows the credentials. Threading: lives and dies on the thread it sets up.
class SpoolerLogin {
public:
    // `credentials` must outlive the object. The thread's user name is restored afterwards.
    explicit SpoolerLogin(const SpoolerCredentials& credentials);
    ~SpoolerLogin();
    SpoolerLogin(const SpoolerLogin&) = delete;
    SpoolerLogin& operator=(const SpoolerLogin&) = delete;

private:
    std::string m_previousUser;
};

// True when the last CUPS request of this thread was refused for want of the right to administer
// printers: forbidden, not authenticated, or the password request cancelled.
bool LastRequestRefusedForRights();

// The group whose members may administer CUPS: the first of SystemGroup in cups-files.conf other
// than "root" (Debian has "root lpadmin") when that file can be read (CUPS_SERVERROOT or
// /etc/cups), else "lpadmin".
std::string PrinterAdminGroup();
// The same, from a cups-files.conf text ("" when it names none).
std::string PrinterAdminGroupIn(const std::string& cups_files_conf);

// What a person reads when CUPS refused to add the printer for want of rights: adding printers
// needs the right to administer printers, which members of PrinterAdminGroup() have.
std::wstring RefusedForRightsMessage();

// The CUPS server a person is asked to log in to, as they know it: "localhost" for the local
// socket in its usual place, else the server libcups names (CUPS_SERVER or its default).
std::string SpoolerServerForPeople();

}  // namespace lumiro::printing
