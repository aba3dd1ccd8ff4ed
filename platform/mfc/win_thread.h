// CWinThread: the framework's thread object (CreateThread, InitInstance, Run, ExitInstance), and the
// process-wide handle of the application's main window.
#pragma once

#include <memory>

#include "platform/core/types.h"
#include "platform/mfc/object.h"

namespace lumiro::platform {
struct ThreadState;
}
class CWnd;

// One thread of the program. The object is made by its creator; CreateThread starts the thread,
// which runs InitInstance and then Run (or ExitInstance when InitInstance fails) and ends with
// the result as its exit code.
//
// Ownership: with m_bAutoDelete TRUE (the default) the thread deletes the object itself when its
// routine has returned, and nobody may touch the object after CreateThread. With m_bAutoDelete
// FALSE the creator deletes it, and must first make sure the thread has returned (Join): a
// derived part destroyed under a running Run is undefined behaviour. The destructor joins too,
// as a last guard for the base part.
//
// Threading: CreateThread, ResumeThread and Join are called by the creator's thread; the
// virtual routines run on the new thread. m_nThreadID and m_hThread are valid once CreateThread
// has returned TRUE, and the new thread's message queue exists by then, so messages may be
// posted to it at once.
class CWinThread : public CObject {
public:
    CWinThread();
    ~CWinThread() override;

    CWinThread(const CWinThread&) = delete;
    CWinThread& operator=(const CWinThread&) = delete;

    // Security attributes and stack size are accepted and ignored (the platform's defaults apply).
    BOOL CreateThread(DWORD dwCreateFlags = 0, UINT nStackSize = 0, LPVOID lpSecurityAttrs = nullptr);
    // Starts a thread made with CREATE_SUSPENDED; returns the previous suspend count (1), or 0.
    DWORD ResumeThread();

    virtual BOOL InitInstance();
    // The default run routine pumps the thread's messages until WM_QUIT, then ExitInstance. Each
    // message goes through PreTranslateMessage before it is translated and dispatched.
    virtual int Run();
    // The framework's pre-translation: the message's window and its parents (owners, for popups)
    // up to the main window are asked in turn (CWnd::PreTranslateMessage). FALSE when none used it.
    virtual BOOL PreTranslateMessage(MSG* msg);
    // The thread's main window (m_pMainWnd).
    virtual CWnd* GetMainWnd();
    // Returns the WM_QUIT exit code the default run routine received (0 without one).
    virtual int ExitInstance();
    // Called on the thread after its routine returned, when m_bAutoDelete is TRUE.
    virtual void Delete();

    // Waits up to the given time for the thread's routine to return; TRUE once it has (also when
    // the thread was never started). Not for use by the thread on itself.
    BOOL Join(DWORD milliseconds = 0xFFFFFFFF);
    // The routine's result once it has returned.
    DWORD GetExitCode() const;

    BOOL m_bAutoDelete;
    HANDLE m_hThread;
    DWORD m_nThreadID;
    // The thread's main window; when it is destroyed the framework posts WM_QUIT to the thread.
    CWnd* m_pMainWnd = nullptr;

protected:
    int m_nQuitCode = 0;

private:
    static void ThreadMain(CWinThread* self, std::shared_ptr<lumiro::platform::ThreadState> state);

    std::shared_ptr<lumiro::platform::ThreadState> m_pState;
};

// The CWinThread whose routine runs on the calling thread (the application object on the main
// thread once AfxWinMain runs it); null on other threads.
CWinThread* AfxGetThread();

namespace lumiro::platform {

// Makes `thread` the calling thread's CWinThread (AfxWinMain does so for the application).
void SetCurrentWinThread(CWinThread* thread);

// The application's main window: the window that is told to close (WM_CLOSE) when the wizard must
// end. The application sets it when it has made its main window; any thread may read it.
void SetAppMainWindow(HWND hwnd);
HWND AppMainWindow();

}  // namespace lumiro::platform
