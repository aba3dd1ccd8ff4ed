// The package service's install transaction over libdbus-1, on a private connection.
#include "platform/os/package_service.h"

#include <dbus/dbus.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <string_view>

namespace lumiro::platform {
namespace {

using Clock = std::chrono::steady_clock;

// The object path of the service itself; transactions have their own paths from CreateTransaction.
constexpr char SERVICE_PATH[] = "/org/freedesktop/PackageKit";
constexpr char SERVICE_INTERFACE[] = "org.freedesktop.PackageKit";
constexpr char TRANSACTION_INTERFACE[] = "org.freedesktop.PackageKit.Transaction";
constexpr char PROPERTIES_INTERFACE[] = "org.freedesktop.DBus.Properties";
// Used when DBUS_SYSTEM_BUS_ADDRESS is unset, empty, or hidden by secure_getenv.
constexpr char SYSTEM_BUS_DEFAULT_ADDRESS[] = "unix:path=/run/dbus/system_bus_socket";

// PackageKit's transaction flags are a bit field of (1 << flag). None of them is set: no
// ONLY_TRUSTED (1 << 1), which a local file can never satisfy, no SIMULATE, no ALLOW_DOWNGRADE.
constexpr dbus_uint64_t TRANSACTION_FLAGS = 0;
// PackageKit's exit codes (Finished) and error codes (ErrorCode) that this client tells apart.
constexpr dbus_uint32_t EXIT_SUCCESS_CODE = 1;
// Exit code 3 and the error codes 17 and 48 all count as NotAuthorized in FinishedResult.
constexpr dbus_uint32_t EXIT_CANCELLED = 3;
constexpr dbus_uint32_t ERROR_TRANSACTION_CANCELLED = 17;
constexpr dbus_uint32_t ERROR_NOT_AUTHORIZED = 48;
// A percentage above 100 (PackageKit sends 101) means "not known".
constexpr dbus_uint32_t PERCENTAGE_KNOWN_LIMIT = 100;
// How long one wait for the bus lasts before the deadline is looked at again.
constexpr int WAIT_SLICE_MS = 500;
// The interactive hint lets polkit ask the person in the desktop's dialog.
constexpr char INTERACTIVE_HINT[] = "interactive=true";

// Owns one private connection. A private connection is closed before its reference is dropped, and
// a null connection is allowed and left alone.
class Connection {
public:
    explicit Connection(DBusConnection* connection) : m_pConnection(connection) {}
    ~Connection() {
        if (m_pConnection == nullptr) return;
        dbus_connection_close(m_pConnection);
        dbus_connection_unref(m_pConnection);
    }
    Connection(const Connection&) = delete;
    Connection& operator=(const Connection&) = delete;
    DBusConnection* Get() const { return m_pConnection; }

private:
    DBusConnection* m_pConnection;
};

// Owns one message reference and drops it on destruction; null is allowed.
class Message {
public:
    explicit Message(DBusMessage* message) : m_pMessage(message) {}
    ~Message() {
        if (m_pMessage != nullptr) dbus_message_unref(m_pMessage);
    }
    Message(const Message&) = delete;
    Message& operator=(const Message&) = delete;
    DBusMessage* Get() const { return m_pMessage; }

private:
    DBusMessage* m_pMessage;
};

// Answered: a reply arrived. NoService: the name has no owner or could not be started. Refused:
// any other error, including no reply in time.
enum class CallResult { Answered, NoService, Refused };

bool IsNoServiceError(const char* name) {
    // 33 is the length of the "org.freedesktop.DBus.Error.Spawn." prefix, so every spawn failure
    // counts as no service.
    return std::strcmp(name, DBUS_ERROR_SERVICE_UNKNOWN) == 0 || std::strcmp(name, DBUS_ERROR_NAME_HAS_NO_OWNER) == 0 ||
           std::strncmp(name, "org.freedesktop.DBus.Error.Spawn.", 33) == 0;
}

// Sends `call` and waits for its answer; *reply holds it when Answered.
CallResult Call(DBusConnection* connection, DBusMessage* call, std::chrono::milliseconds wait, DBusMessage** reply) {
    DBusError error;
    dbus_error_init(&error);
    *reply = dbus_connection_send_with_reply_and_block(connection, call, static_cast<int>(wait.count()), &error);
    if (*reply != nullptr) return CallResult::Answered;
    // An error without a set name still counts as Refused.
    const CallResult result = dbus_error_is_set(&error) && IsNoServiceError(error.name) ? CallResult::NoService
                                                                                          : CallResult::Refused;
    dbus_error_free(&error);
    return result;
}

// Blocks until the bus accepts or rejects the rule.
bool AddMatch(DBusConnection* connection, const std::string& rule) {
    DBusError error;
    dbus_error_init(&error);
    dbus_bus_add_match(connection, rule.c_str(), &error);
    const bool added = !dbus_error_is_set(&error);
    dbus_error_free(&error);
    return added;
}

// What the transaction has said so far.
struct Transaction {
    std::string path;
    bool finished = false;
    // Also set when the service's name changes owner, which covers a restart.
    bool gone = false;  // the service or the bus went away, or the transaction was destroyed unfinished
    dbus_uint32_t exit_code = 0;
    // Holds the last ErrorCode signal; ~0 when its code could not be read or was 0.
    dbus_uint32_t error_code = 0;
};

void ReportPercentage(dbus_uint32_t percentage, const PackageProgress& progress) {
    // Values above 100 and a missing callback are both dropped silently.
    if (percentage <= PERCENTAGE_KNOWN_LIMIT && progress) progress(static_cast<unsigned>(percentage));
}

// PropertiesChanged(s interface, a{sv} changed, as invalidated): the Percentage among the changes.
void ReadChangedProperties(DBusMessage* message, const PackageProgress& progress) {
    DBusMessageIter args;
    // Changes on other interfaces are ignored, as are Percentage values not sent as a uint32
    // variant.
    if (!dbus_message_iter_init(message, &args) || dbus_message_iter_get_arg_type(&args) != DBUS_TYPE_STRING) return;
    const char* interface = nullptr;
    dbus_message_iter_get_basic(&args, &interface);
    if (std::strcmp(interface, TRANSACTION_INTERFACE) != 0 || !dbus_message_iter_next(&args) ||
        dbus_message_iter_get_arg_type(&args) != DBUS_TYPE_ARRAY)
        return;
    DBusMessageIter entries;
    dbus_message_iter_recurse(&args, &entries);
    for (; dbus_message_iter_get_arg_type(&entries) == DBUS_TYPE_DICT_ENTRY; dbus_message_iter_next(&entries)) {
        DBusMessageIter entry;
        dbus_message_iter_recurse(&entries, &entry);
        if (dbus_message_iter_get_arg_type(&entry) != DBUS_TYPE_STRING) continue;
        const char* name = nullptr;
        dbus_message_iter_get_basic(&entry, &name);
        if (std::strcmp(name, "Percentage") != 0 || !dbus_message_iter_next(&entry) ||
            dbus_message_iter_get_arg_type(&entry) != DBUS_TYPE_VARIANT)
            continue;
        DBusMessageIter value;
        dbus_message_iter_recurse(&entry, &value);
        if (dbus_message_iter_get_arg_type(&value) != DBUS_TYPE_UINT32) continue;
        dbus_uint32_t percentage = 0;
        dbus_message_iter_get_basic(&value, &percentage);
        ReportPercentage(percentage, progress);
    }
}

void ReadTransactionSignal(DBusMessage* message, Transaction* transaction, const PackageProgress& progress) {
    const char* member = dbus_message_get_member(message);
    if (member == nullptr) return;
    dbus_uint32_t first = 0;
    dbus_uint32_t second = 0;
    const char* text = nullptr;
    if (std::strcmp(member, "Finished") == 0) {
        // A Finished with unreadable arguments is ignored, so the wait goes on until the deadline
        // or a Destroy.
        if (dbus_message_get_args(message, nullptr, DBUS_TYPE_UINT32, &first, DBUS_TYPE_UINT32, &second,
                                  DBUS_TYPE_INVALID)) {
            transaction->finished = true;
            transaction->exit_code = first;
        }
    } else if (std::strcmp(member, "ErrorCode") == 0) {
        // An error without a readable code still is an error.
        transaction->error_code = dbus_message_get_args(message, nullptr, DBUS_TYPE_UINT32, &first, DBUS_TYPE_STRING,
                                                        &text, DBUS_TYPE_INVALID) && first != 0
                                      ? first
                                      : ~dbus_uint32_t{0};
    } else if (std::strcmp(member, "ItemProgress") == 0) {
        // ItemProgress carries (id, status, percentage); only the third argument is reported.
        if (dbus_message_get_args(message, nullptr, DBUS_TYPE_STRING, &text, DBUS_TYPE_UINT32, &first,
                                  DBUS_TYPE_UINT32, &second, DBUS_TYPE_INVALID))
            ReportPercentage(second, progress);
    } else if (std::strcmp(member, "Destroy") == 0) {
        // A Destroy after Finished is the normal end and changes nothing.
        if (!transaction->finished) transaction->gone = true;
    }
}

void ReadMessage(DBusMessage* message, Transaction* transaction, const PackageProgress& progress) {
    // Method returns and errors still queued are dropped here.
    if (dbus_message_get_type(message) != DBUS_MESSAGE_TYPE_SIGNAL) return;
    if (dbus_message_is_signal(message, DBUS_INTERFACE_LOCAL, "Disconnected")) {
        transaction->gone = true;
        return;
    }
    if (dbus_message_is_signal(message, DBUS_INTERFACE_DBUS, "NameOwnerChanged")) {
        const char* name = nullptr;
        const char* old_owner = nullptr;
        const char* new_owner = nullptr;
        if (dbus_message_get_args(message, nullptr, DBUS_TYPE_STRING, &name, DBUS_TYPE_STRING, &old_owner,
                                  DBUS_TYPE_STRING, &new_owner, DBUS_TYPE_INVALID) &&
            std::strcmp(name, PACKAGE_SERVICE_NAME) == 0 && *old_owner != 0)
            transaction->gone = true;
        return;
    }
    const char* path = dbus_message_get_path(message);
    // Only signals on this transaction's path are read further.
    if (path == nullptr || transaction->path != path) return;
    if (dbus_message_is_signal(message, PROPERTIES_INTERFACE, "PropertiesChanged"))
        ReadChangedProperties(message, progress);
    else if (const char* interface = dbus_message_get_interface(message);
             interface != nullptr && std::strcmp(interface, TRANSACTION_INTERFACE) == 0)
        ReadTransactionSignal(message, transaction, progress);
}

// The codes travel with every result, so a failure still shows what the service said.
PackageInstallOutcome Outcome(PackageInstallResult result, const Transaction& transaction) {
    PackageInstallOutcome outcome;
    outcome.result = result;
    outcome.error_code = transaction.error_code;
    outcome.exit_code = transaction.exit_code;
    return outcome;
}

// The end of a finished transaction: only a success with no error is an installation.
PackageInstallResult FinishedResult(const Transaction& transaction) {
    // Example: exit 1 with no error gives Installed. Exit 1 after ErrorCode 48, or exit 3, gives
    // NotAuthorized. Exit 2 with no error gives Failed.
    if (transaction.exit_code == EXIT_SUCCESS_CODE && transaction.error_code == 0) return PackageInstallResult::Installed;
    if (transaction.error_code == ERROR_NOT_AUTHORIZED || transaction.error_code == ERROR_TRANSACTION_CANCELLED ||
        transaction.exit_code == EXIT_CANCELLED)
        return PackageInstallResult::NotAuthorized;
    return PackageInstallResult::Failed;
}

// The system bus at DBUS_SYSTEM_BUS_ADDRESS (ignored in a process with raised rights, as libdbus
// does), else at the system's own socket. The address is read on each call: libdbus's own
// dbus_bus_get* keeps the first address it saw for the life of the process.
DBusConnection* OpenSystemBus() {
    // Lets libdbus be used from more than one thread.
    dbus_threads_init_default();
    // secure_getenv gives null in a process with raised rights, so the default socket is used
    // there.
    const char* address = ::secure_getenv("DBUS_SYSTEM_BUS_ADDRESS");
    if (address == nullptr || *address == 0) address = SYSTEM_BUS_DEFAULT_ADDRESS;
    DBusError error;
    dbus_error_init(&error);
    DBusConnection* connection = dbus_connection_open_private(address, &error);
    if (connection != nullptr) {
        // Without this, libdbus would end the process when the bus disconnects.
        dbus_connection_set_exit_on_disconnect(connection, FALSE);
        // Registering (Hello) gives the connection its bus name, which method calls and match
        // rules need. On failure the connection is closed and null returned.
        if (!dbus_bus_register(connection, &error)) {
            dbus_connection_close(connection);
            dbus_connection_unref(connection);
            connection = nullptr;
        }
    }
    dbus_error_free(&error);
    return connection;
}

// CreateTransaction: the new transaction's object path.
CallResult CreateTransaction(DBusConnection* connection, std::chrono::milliseconds wait, std::string* path) {
    Message call(dbus_message_new_method_call(PACKAGE_SERVICE_NAME, SERVICE_PATH, SERVICE_INTERFACE, "CreateTransaction"));
    if (call.Get() == nullptr) return CallResult::Refused;
    DBusMessage* raw_reply = nullptr;
    const CallResult result = Call(connection, call.Get(), wait, &raw_reply);
    if (result != CallResult::Answered) return result;
    Message reply(raw_reply);
    const char* object = nullptr;
    // A reply without an object path counts as Refused.
    if (!dbus_message_get_args(reply.Get(), nullptr, DBUS_TYPE_OBJECT_PATH, &object, DBUS_TYPE_INVALID))
        return CallResult::Refused;
    *path = object;
    return CallResult::Answered;
}

// Every failure here is ignored; the transaction continues without the hint.
void SetInteractiveHint(DBusConnection* connection, const std::string& path, std::chrono::milliseconds wait) {
    Message call(dbus_message_new_method_call(PACKAGE_SERVICE_NAME, path.c_str(), TRANSACTION_INTERFACE, "SetHints"));
    const char* hints[] = {INTERACTIVE_HINT};
    const char** hint_list = hints;
    if (call.Get() == nullptr ||
        !dbus_message_append_args(call.Get(), DBUS_TYPE_ARRAY, DBUS_TYPE_STRING, &hint_list, 1, DBUS_TYPE_INVALID))
        return;
    DBusMessage* raw_reply = nullptr;
    // A service that does not take the hint still installs; polkit then answers without asking.
    if (Call(connection, call.Get(), wait, &raw_reply) == CallResult::Answered) dbus_message_unref(raw_reply);
}

CallResult InstallFiles(DBusConnection* connection, const std::string& path, const std::string& file,
                        std::chrono::milliseconds wait) {
    Message call(dbus_message_new_method_call(PACKAGE_SERVICE_NAME, path.c_str(), TRANSACTION_INTERFACE, "InstallFiles"));
    const char* files[] = {file.c_str()};
    const char** file_list = files;
    dbus_uint64_t flags = TRANSACTION_FLAGS;
    // Arguments are (t flags, as files), with a single file.
    if (call.Get() == nullptr || !dbus_message_append_args(call.Get(), DBUS_TYPE_UINT64, &flags, DBUS_TYPE_ARRAY,
                                                           DBUS_TYPE_STRING, &file_list, 1, DBUS_TYPE_INVALID))
        return CallResult::Refused;
    DBusMessage* raw_reply = nullptr;
    const CallResult result = Call(connection, call.Get(), wait, &raw_reply);
    // The reply carries nothing needed; the outcome arrives as signals.
    if (raw_reply != nullptr) dbus_message_unref(raw_reply);
    return result;
}

}  // namespace

const char* PackageInstallResultName(PackageInstallResult result) {
    switch (result) {
        case PackageInstallResult::Installed: return "Installed";
        case PackageInstallResult::NoService: return "NoService";
        case PackageInstallResult::NotAuthorized: return "NotAuthorized";
        case PackageInstallResult::Failed: return "Failed";
    }
    // Reached only for a value outside the enum.
    return "?";
}

PackageInstallOutcome InstallPackageFile(const std::string& path, const PackageProgress& progress,
                                         const PackageInstallLimits& limits) {
    Transaction transaction;
    // The deadline bounds the whole install. Each call also has its own limits.call wait, and the
    // final loop gets whatever time is left.
    const Clock::time_point deadline = Clock::now() + limits.whole;
    Connection bus(OpenSystemBus());
    // The path must be absolute and valid UTF-8, since a D-Bus string has to be. A missing bus
    // reports NoService, a bad path Failed.
    if (bus.Get() == nullptr || path.empty() || path.front() != '/' || !dbus_validate_utf8(path.c_str(), nullptr))
        return Outcome(bus.Get() == nullptr ? PackageInstallResult::NoService : PackageInstallResult::Failed, transaction);
    // The service leaving the bus ends the wait; the rule is in place before anything is asked.
    if (!AddMatch(bus.Get(), std::string("type='signal',sender='") + DBUS_SERVICE_DBUS +
                                 "',member='NameOwnerChanged',arg0='" + PACKAGE_SERVICE_NAME + "'"))
        return Outcome(PackageInstallResult::Failed, transaction);
    // The transaction's path is stored, then used for the match rule, the hint and the install
    // call.
    switch (CreateTransaction(bus.Get(), limits.call, &transaction.path)) {
        case CallResult::Answered: break;
        case CallResult::NoService: return Outcome(PackageInstallResult::NoService, transaction);
        case CallResult::Refused: return Outcome(PackageInstallResult::Failed, transaction);
    }
    // The rule goes in before InstallFiles so no signal of the transaction is missed.
    if (!AddMatch(bus.Get(), std::string("type='signal',sender='") + PACKAGE_SERVICE_NAME + "',path='" +
                                 transaction.path + "'"))
        return Outcome(PackageInstallResult::Failed, transaction);
    SetInteractiveHint(bus.Get(), transaction.path, limits.call);
    if (InstallFiles(bus.Get(), transaction.path, path, limits.call) != CallResult::Answered)
        return Outcome(PackageInstallResult::Failed, transaction);
    // What arrived before a disconnection is still read: a Finished may be among it.
    bool connected = true;
    // Messages already queued are read first, one per pass, before any further wait on the bus.
    while (!transaction.finished && !transaction.gone) {
        if (DBusMessage* raw = dbus_connection_pop_message(bus.Get())) {
            Message message(raw);
            ReadMessage(message.Get(), &transaction, progress);
            continue;
        }
        // After a disconnection the queue is drained, then the loop stops.
        if (!connected) break;
        const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now());
        if (left.count() <= 0) break;
        // Each wait is the smaller of 500 ms and the time left; example: 1200 ms left waits 500.
        // read_write returns false once disconnected.
        connected = dbus_connection_read_write(bus.Get(), static_cast<int>(std::min<long long>(left.count(), WAIT_SLICE_MS)));
    }
    // A timeout or a lost service or transaction gives Failed, with whatever codes arrived.
    if (!transaction.finished) return Outcome(PackageInstallResult::Failed, transaction);
    return Outcome(FinishedResult(transaction), transaction);
}

}  // namespace lumiro::platform
