// lumiro-uidemo: shows the sample dialog (every control kind, Korean and Latin text, an owner-drawn
// list, a message box on a button, a timer) on the display, or writes it as a PNG.
//   lumiro-uidemo                          show it (LUMIRO_DISPLAY picks the backend)
//   lumiro-uidemo --snapshot FILE.png      write the dialog through the headless display
//   lumiro-uidemo --snapshot-message-box FILE.png   write the message box its button opens
//   lumiro-uidemo --quit-after MS          end by itself after MS milliseconds
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "platform/controls/controls.h"
#include "platform/controls/message_box.h"
#include "platform/core/message_queue.h"
#include "platform/core/timers.h"
#include "platform/core/window_pos.h"
#include "platform/display/display.h"
#include "platform/display/headless_display.h"
#include "res/dialog_resource.h"
#include "tools/uidemo/demo_dialog.h"

namespace {

using lumiro::uidemo::DemoDialogProc;
using lumiro::uidemo::IDD_DEMO;

struct Options {
    std::string snapshot;
    std::string box_snapshot;
    long quit_after_ms = 0;
};

bool ParseOptions(int argc, char** argv, Options* o) {
    for (int i = 1; i < argc; ++i) {
        const bool has_value = i + 1 < argc;
        if (std::strcmp(argv[i], "--snapshot") == 0 && has_value) {
            o->snapshot = argv[++i];
        } else if (std::strcmp(argv[i], "--snapshot-message-box") == 0 && has_value) {
            o->box_snapshot = argv[++i];
        } else if (std::strcmp(argv[i], "--quit-after") == 0 && has_value) {
            char* end = nullptr;
            o->quit_after_ms = std::strtol(argv[++i], &end, 10);
            if (*end != 0 || o->quit_after_ms <= 0 || o->quit_after_ms > 24L * 3600 * 1000) return false;
        } else {
            return false;
        }
    }
    return true;
}

int WriteSnapshot(HWND hwnd, const std::string& path) {
    std::string error;
    if (!lumiro::display::WriteWindowPng(hwnd, path, &error)) {
        std::fprintf(stderr, "lumiro-uidemo: %s\n", error.c_str());
        return 1;
    }
    return 0;
}

int g_boxResult = 1;
std::string g_boxPath;

BOOL CALLBACK FindMessageBox(HWND hwnd, LPARAM found) {
    WCHAR cls[16] = {};
    GetClassNameW(hwnd, cls, 16);
    if (std::wstring(cls) == L"#32770" && IsWindowVisible(hwnd) && GetDlgItem(hwnd, IDNO) != nullptr) {
        *reinterpret_cast<HWND*>(found) = hwnd;
        return FALSE;
    }
    return TRUE;
}

// Runs inside the message box's modal loop: once the box shows, picture it and answer No.
void CALLBACK SnapMessageBox(HWND, UINT, UINT_PTR timer, DWORD) {
    HWND box = nullptr;
    EnumThreadWindows(GetCurrentThreadId(), FindMessageBox, reinterpret_cast<LPARAM>(&box));
    if (box == nullptr) return;
    KillTimer(nullptr, timer);
    lumiro::display::DispatchPending();
    g_boxResult = WriteSnapshot(box, g_boxPath);
    PostMessageW(box, WM_COMMAND, IDNO, 0);
}

int Snapshot(const Options& o) {
    std::string error;
    if (!lumiro::display::StartDisplay(lumiro::display::DisplayKind::Headless, &error)) {
        std::fprintf(stderr, "lumiro-uidemo: %s\n", error.c_str());
        return 1;
    }
    HWND dialog = CreateDialogParamW(nullptr, MAKEINTRESOURCEW(IDD_DEMO), nullptr, DemoDialogProc, 0);
    if (dialog == nullptr) {
        std::fprintf(stderr, "lumiro-uidemo: the sample dialog cannot be made\n");
        return 1;
    }
    ShowWindow(dialog, SW_SHOW);
    lumiro::display::DispatchPending();
    int result = o.snapshot.empty() ? 0 : WriteSnapshot(dialog, o.snapshot);
    if (!o.box_snapshot.empty()) {
        g_boxPath = o.box_snapshot;
        SetTimer(nullptr, 0, 20, SnapMessageBox);
        SendMessageW(dialog, WM_COMMAND, MAKEWPARAM(lumiro::uidemo::IDC_MESSAGE_BUTTON, BN_CLICKED),
                     reinterpret_cast<LPARAM>(GetDlgItem(dialog, lumiro::uidemo::IDC_MESSAGE_BUTTON)));
        result |= g_boxResult;
    }
    DestroyWindow(dialog);
    lumiro::display::StopDisplay();
    return result;
}

}  // namespace

int main(int argc, char** argv) {
    Options options;
    if (!ParseOptions(argc, argv, &options)) {
        std::fprintf(stderr,
                     "usage: lumiro-uidemo [--snapshot FILE.png] [--snapshot-message-box FILE.png] [--quit-after MS]\n");
        return 2;
    }
    if (!options.snapshot.empty() || !options.box_snapshot.empty()) return Snapshot(options);
    if (!lumiro::display::StartDisplayOrExplain("lumiro-uidemo")) return 1;
    const INT_PTR result = DialogBoxParamW(nullptr, MAKEINTRESOURCEW(IDD_DEMO), nullptr, DemoDialogProc,
                                           static_cast<LPARAM>(options.quit_after_ms));
    lumiro::display::StopDisplay();
    return result == -1 ? 1 : 0;
}
