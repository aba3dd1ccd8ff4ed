// The log-in a person gives for adding a printer when the print system refused them: a name and a
// password for the print system of this computer (the provider decides where it may go; the CUPS
// provider gives it to this computer's CUPS alone), and the wiping of that password.
#pragma once

#include <string>

namespace lumiro::platform {

// Overwrites a secret's bytes, its whole buffer, in a way the compiler may not leave out.
void WipeSecret(std::string& secret);

// A log-in for the print system. Every copy wipes its password when it goes, so the password lives
// no longer than the add that holds it.
// Ownership: a value; each copy owns (and wipes) its own password. Threading: one thread at a time.
struct SpoolerCredentials {
    std::string user;
    std::string password;

    ~SpoolerCredentials() { WipeSecret(password); }
};

// The login name of the person running the program ("" when the user database does not know them).
std::string LoginName();

}  // namespace lumiro::platform
