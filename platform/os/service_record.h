// One service's record in the service database: its fields, its file name, and reading and
// replacing its file safely. Used by the service control manager (service_manager.h) only.
#pragma once

#include <cstdint>
#include <optional>
#include <string>

#include "platform/core/types.h"

namespace lumiro::platform {

inline constexpr std::uint64_t SERVICE_PENDING_FOREVER = UINT64_MAX;  // a pending start that never ends

// One registered service as its record file holds it.
struct ServiceRecord {
    std::string name;          // UTF-8, as created
    std::string display_name;  // UTF-8
    DWORD type = 0;
    DWORD start_type = 0;
    DWORD error_control = 0;
    std::string binary_path;       // UTF-8, as registered
    DWORD state = 1;               // SERVICE_STOPPED, SERVICE_START_PENDING or SERVICE_RUNNING
    std::uint64_t running_at = 0;  // boot-clock milliseconds at which a START_PENDING start is done
    std::string marked_by;         // ProcessIdentity() of the process that deleted it; empty if none
};

// The longest text field a record holds, in bytes.
inline constexpr std::size_t SERVICE_RECORD_TEXT_LIMIT = 4096;

// This process as "<pid>:<start time>", so that a later process with the same pid is another one.
// Empty when /proc cannot tell.
std::string ProcessIdentity();

// The record file's name for a service name: folded to lower case, so that names compare without
// regard to case, with every byte outside [a-z0-9_-] written as %XX (no name is ever "." or "..",
// and none begins with the "." of the folder's own files).
std::string ServiceRecordName(const std::string& utf8_name);

// Reads and checks a record file: anything that is not a complete, well-formed record of a sane
// size, or a link, is no service. A record whose deletion was begun by a process that has since
// ended is removed here and reads as no service: that deletion is complete.
std::optional<ServiceRecord> LoadServiceRecord(const std::string& path);

// Replaces the record file as a whole: a temporary file (owner read and write only) renamed over it.
bool SaveServiceRecord(const std::string& path, const ServiceRecord& record);

}  // namespace lumiro::platform
