// --add and --test-page: a box's printer added from the command line, a test page followed to its end.
#include "app/admin_commands.h"

#include <arpa/inet.h>

#include <algorithm>
#include <cstring>
#include <string>
#include <nlohmann/json.hpp>
#include <vector>

#include "app/discover_command.h"
#include "app/discovery_report.h"
#include "link/text_field.h"
#include "platform/os/paths.h"
#include "platform/os/spooler.h"
#include "platform/os/text.h"
#include "printing/cups_login.h"
#include "printing/job_follow.h"
#include "printing/job_status.h"
#include "printing/print_jobs.h"
#include "printing/printer_address.h"
#include "printing/queue_repair.h"
#include "printing/remembered_boxes.h"

namespace {

using lumiro::platform::PrinterConnectionInfo;

// Gives the JSON "rule" field; a value outside the four cases gives an empty string.
const char* RuleText(lumiro::platform::DriverRule rule) {
    switch (rule) {
    case lumiro::platform::DriverRule::Reused: return "reused";
    case lumiro::platform::DriverRule::Driverless: return "driverless";
    case lumiro::platform::DriverRule::MakeAndModel: return "make-and-model";
    case lumiro::platform::DriverRule::Generic: return "generic";
    }
    return "";
}

// A MAC search compares the whole mac array; an IP search compares the box's text with the
// canonical dotted form that ParseBoxWanted stored, so both sides must be written alike.
bool Matches(const DeviceRecord& d, const BoxWanted& wanted) {
    if (wanted.by_mac) return std::memcmp(d.mac, wanted.mac, sizeof d.mac) == 0;
    return TextFieldView(d.ip_addr) == wanted.ip;
}

// Adapters are walked in table order and their devices in table order, so the first match wins;
// *on is written only on a match, and the caller's pointer stays null otherwise.
const DeviceRecord* FindBox(const AdapterTable& adapters, const BoxWanted& wanted, const AdapterRecord** on) {
    for (const AdapterRecord& adapter : adapters) {
        for (const DeviceRecord& device : adapter.table.Devices()) {
            if (!Matches(device, wanted)) continue;
            *on = &adapter;
            return &device;
        }
    }
    return nullptr;
}

std::string WantedText(const BoxWanted& wanted) {
    if (!wanted.by_mac) return "IP address " + wanted.ip;
    MacAddress mac{};
    std::copy(std::begin(wanted.mac), std::end(wanted.mac), mac.begin());
    return "MAC address " + MacText(mac);
}

// "pc0 (02:4c:00:00:00:10), pc1 (...)": where the search went.
std::string SearchedText(const AdapterTable& adapters) {
    if (adapters.empty()) return "no adapter (no wired or wireless adapter is up)";
    std::string text;
    for (const AdapterRecord& a : adapters) {
        MacAddress mac{};
        std::copy(std::begin(a.mac), std::end(a.mac), mac.begin());
        if (!text.empty()) text += ", ";
        // Each adapter adds its device name, MAC and box count, such as "eth0 (02:4c:00:00:00:10,
        // 3 boxes found)".
        text += std::string(TextFieldView(a.device)) + " (" + MacText(mac) + ", " +
                std::to_string(a.table.Devices().size()) + " boxes found)";
    }
    return text;
}

bool ValidQueueArgument(const std::string& queue) {
    // Accepts 1 to PRINTER_NAME_MAX bytes with no control character (below 0x20, or DEL); bytes
    // from 0x80 up pass, so UTF-8 names are kept.
    return !queue.empty() && queue.size() <= lumiro::printing::PRINTER_NAME_MAX &&
           std::none_of(queue.begin(), queue.end(), [](char c) { return static_cast<unsigned char>(c) < 0x20 || c == 0x7F; });
}

void PrintAdded(const PrinterConnectionInfo& info, const DeviceRecord& box, const AdapterRecord& adapter,
                const std::vector<QueueRepair>& repairs, AddOutput output, FILE* out) {
    // ordered_json keeps the keys in the order written; dump indents by 2, leaves non-ASCII text
    // as it is, and replaces invalid UTF-8 instead of throwing.
    if (output == AddOutput::Json) {
        using Json = nlohmann::ordered_json;
        Json repaired = RepairedQueuesJson(repairs);
        const Json doc{{"queue", info.queue},
                       {"device", info.device_uri},
                       {"driver", info.driver},
                       {"rule", RuleText(info.rule)},
                       {"reused", info.rule == lumiro::platform::DriverRule::Reused},
                       {"make_and_model", info.make_and_model},
                       {"box", Json{{"mac", MacText(MacOfRecord(box))},
                                    {"ip_addr", lumiro::platform::WideToUtf8(lumiro::platform::AnsiToWide(std::string(TextFieldView(box.ip_addr))))},
                                    {"adapter", std::string(TextFieldView(adapter.device))}}},
                       {"repaired_queues", std::move(repaired)},
                       {"unconfirmed_boxes", UnconfirmedBoxesJson(repairs)}};
        std::fputs((doc.dump(2, ' ', false, Json::error_handler_t::replace) + "\n").c_str(), out);
        return;
    }
    // The text form prints the repair lines first, then the queue and device, then whether the
    // queue was reused or which driver it was added with.
    std::fputs(FormatRepairLines(repairs).c_str(), out);
    std::fprintf(out, "queue %s\ndevice %s\n", info.queue.c_str(), info.device_uri.c_str());
    std::fprintf(out, "%s\n", info.rule == lumiro::platform::DriverRule::Reused ? "the queue existed and is reused"
                                                                               : ("added with driver " + info.driver).c_str());
}

}  // namespace

bool ParseBoxWanted(const std::string& text, BoxWanted* wanted) {
    BoxWanted out;
    MacAddress mac{};
    // A MAC is tried first; only text that is no MAC is read as IPv4.
    if (ParseMacText(text, &mac)) {
        out.by_mac = true;
        std::copy(mac.begin(), mac.end(), out.mac);
    } else {
        in_addr address{};
        if (text.size() > 15 || ::inet_pton(AF_INET, text.c_str(), &address) != 1) return false;
        char canonical[INET_ADDRSTRLEN] = {};
        ::inet_ntop(AF_INET, &address, canonical, sizeof canonical);
        // Stored as inet_ntop renders it, which is the form Matches compares against the box's
        // reported address.
        out.ip = canonical;
    }
    // wanted may be null to only check the text; on failure *wanted is left untouched.
    if (wanted != nullptr) *wanted = out;
    return true;
}

int RunAddCommand(const std::string& box_text, AddOutput output, FILE* out, FILE* err) {
    BoxWanted wanted;
    if (!ParseBoxWanted(box_text, &wanted)) {
        std::fprintf(err, "lumiro-wizard: --add needs a box's MAC address (aa:bb:cc:dd:ee:ff) or IPv4 address\n");
        return ADMIN_EXIT_USAGE;
    }
    // The queue made here is remembered in the state folder: one that is a link or someone else's is
    // refused before anything is searched or added, as the wizard refuses it at its start.
    std::string refused;
    if (!lumiro::platform::PrepareStateRoot(&refused)) {
        std::fprintf(err, "lumiro-wizard: %s\n", refused.c_str());
        return ADMIN_EXIT_FAILED;
    }
    AdapterTable adapters;
    // The search is given out and err; any result but DISCOVER_EXIT_OK ends the command before a
    // box is looked for.
    if (SearchEveryAdapter(adapters, out, err) != DISCOVER_EXIT_OK) return ADMIN_EXIT_FAILED;
    const AdapterRecord* adapter = nullptr;
    const DeviceRecord* box = FindBox(adapters, wanted, &adapter);
    if (box == nullptr) {
        std::fprintf(err, "lumiro-wizard: no printer-server box with %s answered; searched on %s\n", WantedText(wanted).c_str(),
                     SearchedText(adapters).c_str());
        return ADMIN_EXIT_FAILED;
    }
    // Runs before the URL is built and the printer added; its result is reported in both output
    // forms.
    const std::vector<QueueRepair> repairs = RepairQueueOfBox(*box);
    const std::wstring url = PrinterUrlOfRecord(*box);
    std::wstring why;
    lumiro::platform::AddOutcome outcome = lumiro::platform::AddOutcome::Failed;
    // A null result with RefusedForRights is told apart from any other failure, which gets the
    // add's reason and the last CUPS error.
    HANDLE printer = lumiro::platform::AddPrinterConnectionAs(url, nullptr, &outcome, &why);
    if (printer == nullptr && outcome == lumiro::platform::AddOutcome::RefusedForRights) {
        // No password is asked for here: the command runs as who may add printers, or not at all.
        std::fprintf(err,
                     "lumiro-wizard: the printer at %s was not added: adding printers needs the right to administer "
                     "printers, which members of the group '%s' have; run the command as one of them, or add this "
                     "user to the group\n",
                     lumiro::platform::WideToUtf8(url).c_str(), lumiro::printing::PrinterAdminGroup().c_str());
        return ADMIN_EXIT_FAILED;
    }
    if (printer == nullptr) {
        // The CUPS text is cleaned and bounded to 200, and is appended after " CUPS: " only when
        // it is not empty.
        const std::string cups = CleanCupsText(lumiro::printing::LastCupsError(), 200);
        std::fprintf(err, "lumiro-wizard: the printer at %s was not added: %s%s%s\n", lumiro::platform::WideToUtf8(url).c_str(),
                     lumiro::platform::WideToUtf8(why).c_str(), cups.empty() ? "" : " CUPS: ", cups.c_str());
        return ADMIN_EXIT_FAILED;
    }
    PrinterConnectionInfo info;
    const bool known = lumiro::platform::GetPrinterConnectionInfo(printer, &info);
    // The handle is closed before the result is checked, so neither path below keeps it.
    ClosePrinter(printer);
    if (!known) {
        std::fprintf(err, "lumiro-wizard: the printer was added but its queue cannot be read back\n");
        return ADMIN_EXIT_FAILED;
    }
    // A box that cannot be remembered only warns: the queue exists, so the command still exits 0.
    if (!RememberBox(RememberedBoxFor(*box, info)))
        std::fprintf(err, "lumiro-wizard: warning: the box behind queue %s could not be remembered in the state folder\n",
                     info.queue.c_str());
    PrintAdded(info, *box, *adapter, repairs, output, out);
    std::fflush(out);
    return ADMIN_EXIT_OK;
}

int RunTestPageCommand(const std::string& queue, FILE* out, FILE* err) {
    if (!ValidQueueArgument(queue)) {
        std::fprintf(err, "lumiro-wizard: --test-page needs a queue name\n");
        return ADMIN_EXIT_USAGE;
    }
    std::string device;
    // The queue is checked on the local CUPS first, so an unknown name fails before a job is sent;
    // the device text is not used further.
    if (!lumiro::printing::QueueDevice(queue, &device)) {
        std::fprintf(err, "lumiro-wizard: the local CUPS has no queue named %s (or does not answer)\n", queue.c_str());
        return ADMIN_EXIT_FAILED;
    }
    std::string why;
    const int job = lumiro::printing::SendTestPage(queue, &why);
    // Job number 0 means nothing was sent; the reason goes through the same status wording the
    // follow uses.
    if (job == 0) {
        std::fprintf(err, "lumiro-wizard: the test page was not sent to %s: %s\n", queue.c_str(),
                     StatusLineEnglish(NotSent(why)).c_str());
        return ADMIN_EXIT_FAILED;
    }
    std::fprintf(out, "test page sent to %s as job %d\n", queue.c_str(), job);
    std::fflush(out);
    // Nothing here signals it, so the follow ends only when the job settles or its time runs out.
    StopSignal never;
    const FollowOutcome outcome = FollowJob(
        LookAtQueueJob(queue, job),
        [out](const TestPageStatus& status) {
            std::fprintf(out, "%s\n", StatusLineEnglish(status).c_str());
            std::fflush(out);
        },
        never, FollowUntil::Settled);
    // Only the Printed phase succeeds; every other end is exit 1.
    if (outcome.last.phase == TestPagePhase::Printed) return ADMIN_EXIT_OK;
    if (outcome.timed_out) {
        std::fprintf(err, "lumiro-wizard: job %d was not printed within two minutes (last: %s)\n", job,
                     StatusLineEnglish(outcome.last).c_str());
    } else {
        // When the job has not ended, the line adds that it stays queued.
        std::fprintf(err, "lumiro-wizard: job %d was %s%s\n", job, StatusLineEnglish(outcome.last).c_str(),
                     outcome.last.job_ended ? "" : "; it stays queued");
    }
    return ADMIN_EXIT_FAILED;
}
