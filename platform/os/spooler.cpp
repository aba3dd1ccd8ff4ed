// The spooler's calls: printer handles and their level-1 data, and the forwarding of the work to the
// installed print provider.
#include "platform/os/spooler.h"

#include <algorithm>
#include <atomic>
#include <memory>
#include <utility>

#include "platform/os/sync.h"
#include "platform/os/text.h"

namespace lumiro::platform {
namespace {

// The sentence for a person that AddPrinterConnectionAs puts in *why when no provider is
// installed; PrintTestPageToQueue gives the short NO_PROVIDER text instead.
const wchar_t* const WHY_NO_PROVIDER = L"인쇄 시스템(CUPS)에 연결할 수 없습니다. CUPS가 실행 중인지 확인하십시오.";
constexpr const char* NO_PROVIDER = "no print system";

// Written by InstallPrintProvider and read atomically by every call, so another thread sees either
// null or the whole pointer; the object itself stays the installer's.
std::atomic<PrintProvider*> g_provider{nullptr};

// The kernel object behind a printer handle: a const copy of what the provider reported, read
// later without asking the provider again.
class PrinterObject final : public KernelObject {
public:
    explicit PrinterObject(PrinterConnectionInfo info) : m_info(std::move(info)) {}
    const PrinterConnectionInfo& Info() const { return m_info; }

private:
    const PrinterConnectionInfo m_info;
};

}  // namespace

// m_nCancelled stays a plain int so ConnectFlag can hand its address to a connect call;
// std::atomic_ref makes this store and the load in Cancelled safe across threads.
void SpoolerCancel::Cancel() { std::atomic_ref<int>(m_nCancelled).store(1); }

bool SpoolerCancel::Cancelled() const {
    // The const_cast is there only because std::atomic_ref<int> needs a non-const int; the load
    // writes nothing.
    return std::atomic_ref<int>(const_cast<int&>(m_nCancelled)).load() != 0;
}

void InstallPrintProvider(PrintProvider* provider) { g_provider.store(provider); }
PrintProvider* InstalledPrintProvider() { return g_provider.load(); }

HANDLE AddPrinterConnection(const std::wstring& url, std::wstring* why, SpoolerCancel* cancel) {
    return AddPrinterConnectionAs(url, nullptr, nullptr, why, cancel);
}

HANDLE AddPrinterConnectionAs(const std::wstring& url, const SpoolerCredentials* login, AddOutcome* outcome,
                              std::wstring* why, SpoolerCancel* cancel) {
    // Null out-parameters are pointed at locals so the rest of the body writes through them
    // without checks.
    std::wstring ignored;
    if (why == nullptr) why = &ignored;
    AddOutcome ignored_outcome = AddOutcome::Failed;
    if (outcome == nullptr) outcome = &ignored_outcome;
    *outcome = AddOutcome::Failed;
    PrintProvider* provider = InstalledPrintProvider();
    if (provider == nullptr) {
        *why = WHY_NO_PROVIDER;
        return nullptr;
    }
    PrinterConnectionInfo info;
    if (!provider->AddConnection(url, login, cancel, &info, outcome, why)) {
        // A provider that returns false yet leaves Added would report a queue with no handle, so
        // the outcome is forced back to Failed.
        if (*outcome == AddOutcome::Added) *outcome = AddOutcome::Failed;  // no handle, so not added
        return nullptr;
    }
    *outcome = AddOutcome::Added;
    return RegisterKernelObject(std::make_shared<PrinterObject>(std::move(info)));
}

bool RemoveAddedQueue(HANDLE printer) {
    PrinterConnectionInfo info;
    if (!GetPrinterConnectionInfo(printer, &info)) return false;
    // A Reused queue counts as removed (true) without the provider being asked.
    if (info.rule == DriverRule::Reused) return true;  // it was there before: not ours to remove
    PrintProvider* provider = InstalledPrintProvider();
    return provider != nullptr && provider->RemoveAddedQueue(info);
}

bool GetPrinterConnectionInfo(HANDLE printer, PrinterConnectionInfo* info) {
    // The cast gives null both for an unknown handle and for another kind of kernel object, so
    // either reads as "not a printer".
    auto object = std::dynamic_pointer_cast<PrinterObject>(FindKernelObject(printer));
    if (object == nullptr || info == nullptr) return false;
    *info = object->Info();
    return true;
}

std::string FindQueueForWindowsName(const std::wstring& windows_name) {
    PrintProvider* provider = InstalledPrintProvider();
    return provider != nullptr ? provider->FindQueue(windows_name) : "";
}

int PrintTestPageToQueue(const std::string& queue, std::string* why) {
    std::string ignored;
    if (why == nullptr) why = &ignored;
    why->clear();
    PrintProvider* provider = InstalledPrintProvider();
    if (provider == nullptr) {
        *why = NO_PROVIDER;
        return 0;
    }
    // An empty queue gives 0 with *why left empty (cleared above), unlike the missing-provider
    // case.
    if (queue.empty()) return 0;
    return provider->PrintTestPage(queue, why);
}

std::string SpoolerServerForPeople() {
    PrintProvider* provider = InstalledPrintProvider();
    return provider != nullptr ? provider->ServerForPeople() : "localhost";
}

}  // namespace lumiro::platform

BOOL GetPrinterW(HANDLE printer, DWORD level, BYTE* buffer, DWORD size, DWORD* needed) {
    lumiro::platform::PrinterConnectionInfo info;
    if (!lumiro::platform::GetPrinterConnectionInfo(printer, &info)) {
        SetLastError(ERROR_INVALID_HANDLE);
        return FALSE;
    }
    if (level != 1) {
        SetLastError(ERROR_INVALID_LEVEL);
        return FALSE;
    }
    // Flags, then the description "NAME,MAKE AND MODEL,QUEUE" as Windows joins its fields, the
    // name and the comment (the CUPS queue), each terminated.
    const std::wstring name = info.windows_name;
    const std::wstring description = name + L"," + lumiro::platform::Utf8ToWide(info.make_and_model) + L"," +
                                     lumiro::platform::Utf8ToWide(info.queue);
    const std::wstring comment = lumiro::platform::Utf8ToWide(info.queue);
    // The struct plus every character of the three strings and one terminator each (the +3).
    // Example: a name of 10, make and model of 5 and queue of 4 make a description of 21, so
    // 21+10+4+3 = 38 WCHARs follow the struct.
    const size_t total = sizeof(PRINTER_INFO_1W) + (description.size() + name.size() + comment.size() + 3) * sizeof(WCHAR);
    if (needed != nullptr) *needed = static_cast<DWORD>(total);
    // Checked before anything is written: a short buffer stays untouched while *needed already
    // holds the full size for a second call.
    if (buffer == nullptr || size < total) {
        SetLastError(ERROR_INSUFFICIENT_BUFFER);
        return FALSE;
    }
    auto* out = reinterpret_cast<PRINTER_INFO_1W*>(buffer);
    auto* text = reinterpret_cast<WCHAR*>(buffer + sizeof(PRINTER_INFO_1W));
    // Copies one string after the struct, terminates it, moves text past the terminator and
    // returns where it began, so the three pointers point into the caller's buffer.
    auto put = [&text](const std::wstring& s) {
        WCHAR* start = text;
        std::copy(s.begin(), s.end(), text);
        text += s.size();
        *text++ = L'\0';
        return start;
    };
    out->Flags = PRINTER_ENUM_CONNECTION;
    out->pDescription = put(description);
    out->pName = put(name);
    out->pComment = put(comment);
    return TRUE;
}

BOOL ClosePrinter(HANDLE printer) {
    lumiro::platform::PrinterConnectionInfo info;
    // Only printer handles are closed here; any other kind of kernel object is refused with
    // ERROR_INVALID_HANDLE.
    if (!lumiro::platform::GetPrinterConnectionInfo(printer, &info)) {
        SetLastError(ERROR_INVALID_HANDLE);
        return FALSE;
    }
    return CloseHandle(printer);
}

BOOL SpoolerOrdinal204(LPCWSTR printer_name) {
    lumiro::platform::PrintProvider* provider = lumiro::platform::InstalledPrintProvider();
    // False for a null name or with no provider; otherwise the provider's reading alone decides.
    return printer_name != nullptr && provider != nullptr && provider->IsConnectionName(printer_name) ? TRUE : FALSE;
}
