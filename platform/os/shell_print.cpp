// The rundll32 verb of the shell: the printer user interface's test page, through the spooler.
#include "platform/os/shell_print.h"

#include <algorithm>
#include <atomic>
#include <cwctype>
#include <deque>
#include <mutex>
#include <string_view>
#include <thread>
#include <utility>

#include "platform/os/spooler.h"

namespace lumiro::platform {
namespace {

constexpr std::wstring_view ENTRY = L"printui.dll,printuientry";
constexpr std::size_t OUTCOMES_KEPT = 16;

std::atomic<std::uint64_t> g_lastTicket{0};

// The command threads add outcomes while a follower reads them: `list` is guarded by `lock`. Made
// once and never destroyed, since a command thread may still finish while the process exits.
struct Outcomes {
    std::mutex lock;
    std::deque<std::pair<std::uint64_t, PrintUiOutcome>> list;
};
Outcomes& TheOutcomes() {
    static Outcomes* const outcomes = new Outcomes;
    return *outcomes;
}

void KeepOutcome(std::uint64_t ticket, PrintUiOutcome outcome) {
    Outcomes& o = TheOutcomes();
    std::lock_guard<std::mutex> lock(o.lock);
    o.list.emplace_back(ticket, std::move(outcome));
    while (o.list.size() > OUTCOMES_KEPT) o.list.pop_front();
}

// The command carried out, with what became of it.
PrintUiOutcome RunForOutcome(const std::wstring& parameters) {
    PrintUiOutcome outcome;
    PrintUiCommand command;
    if (!ParsePrintUiEntry(parameters, &command) || !command.test_page) {
        outcome.why = "not a test page command";
        return outcome;
    }
    outcome.queue = FindQueueForWindowsName(command.printer);
    if (outcome.queue.empty()) {
        outcome.why = "no queue prints to that printer";
        return outcome;
    }
    outcome.job_id = PrintTestPageToQueue(outcome.queue, &outcome.why);
    return outcome;
}

std::wstring Lower(std::wstring_view s) {
    std::wstring out(s);
    std::transform(out.begin(), out.end(), out.begin(), [](wchar_t c) { return static_cast<wchar_t>(std::towlower(c)); });
    return out;
}

std::wstring_view TrimBlanks(std::wstring_view s) {
    while (!s.empty() && s.front() == L' ') s.remove_prefix(1);
    while (!s.empty() && s.back() == L' ') s.remove_suffix(1);
    return s;
}

}  // namespace

bool ParsePrintUiEntry(const std::wstring& parameters, PrintUiCommand* command) {
    if (command == nullptr) return false;
    std::wstring_view rest = TrimBlanks(parameters);
    if (Lower(rest.substr(0, ENTRY.size())) != ENTRY) return false;
    rest.remove_prefix(ENTRY.size());
    PrintUiCommand out;
    while (true) {
        rest = TrimBlanks(rest);
        if (rest.empty()) break;
        if (rest.size() >= 2 && rest[0] == L'/' && (rest.size() == 2 || rest[2] == L' ')) {
            const wchar_t option = static_cast<wchar_t>(std::towlower(rest[1]));
            rest.remove_prefix(2);
            if (option == L'k') {
                out.test_page = true;
                continue;
            }
            if (option == L'n') {
                // The printer's name is the rest of the line: names may hold blanks.
                std::wstring_view name = TrimBlanks(rest);
                if (name.size() >= 2 && name.front() == L'"' && name.back() == L'"') name = name.substr(1, name.size() - 2);
                out.printer = name;
                break;
            }
        }
        // An option we do not carry out: skip it.
        const size_t blank = rest.find(L' ');
        rest = blank == std::wstring_view::npos ? std::wstring_view{} : rest.substr(blank);
    }
    *command = std::move(out);
    return true;
}

int RunPrintUiEntry(const std::wstring& parameters) { return RunForOutcome(parameters).job_id; }

bool IsRunDll32(const std::wstring& file) {
    const std::wstring name = Lower(file);
    return name == L"rundll32" || name == L"rundll32.exe";
}

std::uint64_t StartPrintUiEntry(const std::wstring& parameters) {
    const std::uint64_t ticket = ++g_lastTicket;
    std::thread([command = parameters, ticket] { KeepOutcome(ticket, RunForOutcome(command)); }).detach();
    return ticket;
}

std::uint64_t LastPrintUiTicket() { return g_lastTicket.load(); }

bool FindPrintUiOutcome(std::uint64_t ticket, PrintUiOutcome* outcome) {
    Outcomes& o = TheOutcomes();
    std::lock_guard<std::mutex> lock(o.lock);
    for (const auto& [kept, value] : o.list) {
        if (kept != ticket) continue;
        if (outcome != nullptr) *outcome = value;
        return true;
    }
    return false;
}

}  // namespace lumiro::platform
