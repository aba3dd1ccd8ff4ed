// The driver for a printer: CUPS-Get-PPDs asked for its make and model, or for the generic one.
#include "printing/cups_drivers.h"

#include <strings.h>

#include <algorithm>
#include <cctype>
#include <utility>
#include <vector>

#include "platform/os/debug_trace.h"
#include "printing/cups_calls.h"
#include "printing/cups_limits.h"

LUMIRO_TRACE_CHANNEL(printing);

namespace lumiro::printing {
namespace {

constexpr const char* GENERIC_MODEL = "Generic PostScript Printer";

using cups::Ipp;
using cups::NamedGroups;
using cups::RequestSucceeded;

// Each byte goes through unsigned char so that bytes above 127 are valid input to std::tolower,
// and the comparisons below ignore letter case.
std::string Lower(std::string s) {
    std::transform(s.begin(), s.end(), s.begin(), [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    return s;
}

struct Driver {
    std::string name;
    std::string make_and_model;
};

// CUPS-Get-PPDs, narrowed to `make_and_model` when it is given.
std::vector<Driver> ListDrivers(http_t* http, const std::string& make_and_model) {
    // DoSpoolerRequest takes ownership of this request and frees it, even when the add is
    // cancelled. An empty make_and_model sends no filter, so CUPS lists every installed driver.
    ipp_t* request = ippNewRequest(IPP_OP_CUPS_GET_PPDS);
    if (!make_and_model.empty())
        ippAddString(request, IPP_TAG_OPERATION, IPP_TAG_TEXT, "ppd-make-and-model", nullptr, make_and_model.c_str());
    static const char* const WANTED[] = {"ppd-name", "ppd-make-and-model"};
    // Only the two attributes that NamedGroups reads are asked for, which keeps the answer small.
    ippAddStrings(request, IPP_TAG_OPERATION, IPP_TAG_KEYWORD, "requested-attributes", 2, nullptr, WANTED);
    Ipp response(DoSpoolerRequest(http, request, "/"));
    std::vector<Driver> drivers;
    // A failed, refused or cancelled request gives an empty list, which the callers then treat as
    // "no driver found".
    if (!RequestSucceeded(response)) return drivers;
    for (auto& [name, model] : NamedGroups(response.get(), "ppd-name", "ppd-make-and-model")) {
        drivers.push_back(Driver{std::move(name), std::move(model)});
    }
    return drivers;
}

}  // namespace

std::string DriverForModel(http_t* http, const std::string& make_and_model) {
    const std::string wanted = Lower(make_and_model);
    // The words are compared after lowering, so "Unknown" or "Local Raw Printer" also skip the
    // lookup.
    if (wanted.empty() || wanted == "local raw printer" || wanted == "unknown") {
        TRACE("no driver is looked for: the printer reports \"%s\" as its make and model", make_and_model.c_str());
        return "";
    }
    std::string prefixed;
    for (const Driver& d : ListDrivers(http, make_and_model)) {
        const std::string have = Lower(d.make_and_model);
        if (have == wanted) {
            TRACE("driver for \"%s\": %s (the same make and model)", make_and_model.c_str(), d.name.c_str());
            return d.name;
        }
        // Only the first prefixed driver is kept, and the loop goes on in case an exact match
        // comes later. For example, with wanted "hp laserjet 400", "hp laserjet 400, hpcups 3.22"
        // is taken because have[15] is ','. "hp laserjet 4000" is rejected because the next
        // character is '0'.
        if (prefixed.empty() && have.size() > wanted.size() && have.compare(0, wanted.size(), wanted) == 0 &&
            (have[wanted.size()] == ',' || have[wanted.size()] == ' '))
            prefixed = d.name;
    }
    if (prefixed.empty()) TRACE("no installed driver for \"%s\"", make_and_model.c_str());
    else TRACE("driver for \"%s\": %s (its make and model with a note)", make_and_model.c_str(), prefixed.c_str());
    return prefixed;
}

std::string GenericDriver(http_t* http) {
    // The CUPS filter may also return close relatives, so only a case-insensitive exact match is
    // accepted.
    for (const Driver& d : ListDrivers(http, GENERIC_MODEL))
        if (strcasecmp(d.make_and_model.c_str(), GENERIC_MODEL) == 0) {
            TRACE("generic driver: %s", d.name.c_str());
            return d.name;
        }
    TRACE("no generic PostScript driver installed: a raw queue");
    return "raw";
}

}  // namespace lumiro::printing
