// The discovery command: capture right check, the command's main window, the worker run and the output.
#include "app/discover_command.h"

#include <atomic>
#include <cstdlib>
#include <new>
#include <string>

#include "app/discovery_report.h"
#include "discovery/ui_thread.h"
#include "link/link_context.h"
#include "link/text_field.h"
#include "adapters/adapter_inventory.h"
#include "platform/core/message_queue.h"
#include "platform/core/window.h"
#include "platform/mfc/win_thread.h"
#include "platform/os/capture_helper.h"
#include "platform/os/paths.h"
#include "platform/os/raw_capture.h"
#include "printing/queue_repair.h"

namespace {

constexpr wchar_t MAIN_CLASS[] = L"LumiroDiscoverCommand";
constexpr DWORD PUMP_WAIT_MS = 10;

// Set by the main window's procedure, which runs on this thread only.
bool g_mainClosed = false;

LRESULT CALLBACK MainWindowProc(HWND hwnd, UINT msg, WPARAM wparam, LPARAM lparam) {
    if (msg == WM_CLOSE) {
        g_mainClosed = true;
        return 0;
    }
    return DefWindowProcW(hwnd, msg, wparam, lparam);
}

HWND CreateMainWindow() {
    static const bool registered = [] {
        WNDCLASSW wc{};
        wc.lpfnWndProc = MainWindowProc;
        wc.lpszClassName = MAIN_CLASS;
        return RegisterClassW(&wc) != 0;
    }();
    if (!registered) return nullptr;
    return CreateWindowExW(0, MAIN_CLASS, L"", 0, 0, 0, 0, 0, HWND_MESSAGE, nullptr, nullptr, nullptr);
}

// Capturing and sending raw frames needs root or CAP_NET_RAW on the capture helper; the helper says
// whether it has it. Asking sends nothing.
bool MayCapture(const AdapterTable& adapters, FILE* err) {
    if (adapters.empty()) return true;
    if (lumiro::platform::MayOpenRawCapture()) return true;
    const std::string device(TextFieldView(adapters.front().device));
    const std::string helper = lumiro::platform::CaptureHelperPath();
    std::fprintf(err,
                 "lumiro-wizard: not allowed to capture on %s: searching sends and captures raw Ethernet frames,\n"
                 "which needs root or the CAP_NET_RAW capability on the capture helper (run it as root, or give\n"
                 "the helper the capability: setcap cap_net_raw=ep %s)\n",
                 device.c_str(), helper.c_str());
    return false;
}

void PumpAll() {
    MSG msg{};
    while (PeekMessageW(&msg, nullptr, 0, 0, PM_REMOVE)) {
        TranslateMessage(&msg);
        DispatchMessageW(&msg);
    }
}

[[noreturn]] void EndAtOnce(FILE* out, FILE* err) {
    std::fprintf(err,
                 "lumiro-wizard: a network adapter could not be opened for capture, so the wizard ends "
                 "(was it removed or taken down during the search?)\n");
    std::fflush(out);
    std::fflush(err);
    // As the wizard does when its main window closes: the process ends now, with the worker
    // possibly still inside an exchange, so nothing may be torn down under it.
    std::_Exit(DISCOVER_EXIT_FAILED);
}

}  // namespace

int SearchEveryAdapter(AdapterTable& adapters, FILE* out, FILE* err) {
    const HWND main = CreateMainWindow();
    if (main == nullptr) {
        std::fprintf(err, "lumiro-wizard: cannot create the command's main window\n");
        return DISCOVER_EXIT_FAILED;
    }
    lumiro::platform::SetAppMainWindow(main);
    g_mainClosed = false;
    const auto end = [&](int code) {
        lumiro::platform::SetAppMainWindow(nullptr);
        DestroyWindow(main);
        return code;
    };

    CWpcap wpcap;
    BuildAdapterTable(adapters);
    if (!MayCapture(adapters, err)) return end(DISCOVER_EXIT_FAILED);

    CUIThread* worker = new (std::nothrow) CUIThread(adapters);
    if (worker != nullptr) worker->m_bAwaitPopup = FALSE;  // no searching popup to wait for here
    if (worker == nullptr || !worker->CreateThread(0, 0, nullptr)) {
        delete worker;
        std::fprintf(err, "lumiro-wizard: cannot start the search thread\n");
        return end(DISCOVER_EXIT_FAILED);
    }
    // The worker owns the adapter table, the link context and the DeviceTable until it returns;
    // this thread only dispatches its messages meanwhile.
    while (!worker->Join(0)) {
        MsgWaitForMultipleObjects(0, nullptr, FALSE, PUMP_WAIT_MS, QS_ALLINPUT);
        PumpAll();
        if (g_mainClosed) EndAtOnce(out, err);
    }
    delete worker;
    PumpAll();
    if (g_mainClosed) EndAtOnce(out, err);
    return end(DISCOVER_EXIT_OK);
}

int RunDiscoverCommand(DiscoverOutput output, FILE* out, FILE* err) {
    // Boxes that moved are written to the remembered boxes in the state folder: one that is a link
    // or someone else's is refused before anything is searched, as --add and the wizard refuse it.
    std::string refused;
    if (!lumiro::platform::PrepareStateRoot(&refused)) {
        std::fprintf(err, "lumiro-wizard: %s\n", refused.c_str());
        return DISCOVER_EXIT_FAILED;
    }
    AdapterTable adapters;
    if (const int code = SearchEveryAdapter(adapters, out, err); code != DISCOVER_EXIT_OK) return code;
    const std::vector<QueueRepair> repairs = RepairMovedBoxes(adapters);
    const std::string text = output == DiscoverOutput::Json ? FormatDiscoveryJson(adapters, repairs)
                                                            : FormatDiscoveryTable(adapters) + FormatRepairLines(repairs);
    std::fputs(text.c_str(), out);
    std::fflush(out);
    return DISCOVER_EXIT_OK;
}
