// What every caller of libcups in this folder shares: owning handles for a connection and a message,
// the local queue's address, and the reads of an answer.
//
// Ownership: Http and Ipp own their libcups object and free it (a connection's log-in wiped first).
// Threading: one owner thread per object; libcups' last error is per thread.
#pragma once

#include <cups/cups.h>
#include <string.h>  // explicit_bzero

#include <cstring>
#include <memory>
#include <string>
#include <utility>
#include <vector>

namespace lumiro::printing::cups {

struct HttpCloser {
    void operator()(http_t* http) const {
        // A connection that logged in to CUPS keeps "Basic name:password" (Base64) until it is freed.
        if (char* auth = httpGetAuthString(http); auth != nullptr) explicit_bzero(auth, std::strlen(auth));
        httpClose(http);
    }
};
struct IppDeleter {
    void operator()(ipp_t* ipp) const { ippDelete(ipp); }
};
using Http = std::unique_ptr<http_t, HttpCloser>;
using Ipp = std::unique_ptr<ipp_t, IppDeleter>;

// "ipp://localhost/printers/QUEUE", the name encoded.
inline std::string LocalQueueUri(const std::string& queue) {
    char uri[HTTP_MAX_URI];
    httpAssembleURIf(HTTP_URI_CODING_ALL, uri, sizeof uri, "ipp", nullptr, "localhost", 0, "/printers/%s", queue.c_str());
    return uri;
}

// An answer came and CUPS's status says the request was carried out.
inline bool RequestSucceeded(const Ipp& response) {
    return response != nullptr && cupsLastError() <= IPP_STATUS_OK_EVENTS_COMPLETE;
}

// The first value of an attribute of the answer; "" or 0 when it is missing.
inline std::string StringOf(ipp_t* ipp, const char* name) {
    ipp_attribute_t* attr = ippFindAttribute(ipp, name, IPP_TAG_ZERO);
    const char* value = attr != nullptr ? ippGetString(attr, 0, nullptr) : nullptr;
    return value != nullptr ? value : "";
}
inline int IntegerOf(ipp_t* ipp, const char* name) {
    ipp_attribute_t* attr = ippFindAttribute(ipp, name, IPP_TAG_ZERO);
    return attr != nullptr ? ippGetInteger(attr, 0) : 0;
}

// The groups of a CUPS answer as (name, other) pairs of two of their string attributes, in order;
// a group without `name_attribute` is left out.
inline std::vector<std::pair<std::string, std::string>> NamedGroups(ipp_t* response, const char* name_attribute,
                                                                    const char* other_attribute) {
    std::vector<std::pair<std::string, std::string>> groups;
    std::pair<std::string, std::string> current;
    auto flush = [&] {
        if (!current.first.empty()) groups.push_back(std::move(current));
        current = {};
    };
    for (ipp_attribute_t* a = ippFirstAttribute(response); a != nullptr; a = ippNextAttribute(response)) {
        const char* name = ippGetName(a);
        if (name == nullptr) {  // a separator between two groups
            flush();
            continue;
        }
        const char* value = ippGetString(a, 0, nullptr);
        if (value == nullptr) continue;
        if (std::strcmp(name, name_attribute) == 0) current.first = value;
        else if (std::strcmp(name, other_attribute) == 0) current.second = value;
    }
    flush();
    return groups;
}

}  // namespace lumiro::printing::cups
