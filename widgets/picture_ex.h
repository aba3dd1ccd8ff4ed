// CPictureEx: the static control that shows a picture from the program's resources and plays an
// animated GIF on a thread of its own.
#pragma once

#include <atomic>
#include <cstddef>
#include <mutex>
#include <vector>

#include "platform/gdi/gdi.h"
#include "platform/mfc/static_control.h"
#include "widgets/gif_walk.h"

// The wait after a frame: delays of 5 hundredths or more (as unsigned numbers, so a frame without a
// graphic control extension, delay -1, rests for 4294967286 ms: until the animation is stopped)
// last delay x 10 ms in 32-bit unsigned arithmetic; shorter ones 100 ms.
inline constexpr DWORD PICTURE_SHORT_DELAY_MS = 100;
inline constexpr DWORD PICTURE_MIN_FRAME_DELAY = 5;
constexpr DWORD GifFrameWaitMs(int delay) {
    const DWORD hundredths = static_cast<DWORD>(delay);
    return hundredths >= PICTURE_MIN_FRAME_DELAY ? hundredths * 10u : PICTURE_SHORT_DELAY_MS;
}

// The wait StopAnimation gives the thread; past it, it waits on without a limit (see StopAnimation).
inline constexpr DWORD PICTURE_STOP_WAIT_MS = 5000;
// Bounds on what one GIF may make the control hold: frames beyond either end the walk there, and
// the frames before are used. The pictures of the pages have at most 58 frames of 495 x 100.
inline constexpr std::size_t PICTURE_MAX_FRAMES = 1024;
inline constexpr std::uint64_t PICTURE_MAX_FRAME_PIXELS = 32ull * 1024 * 1024;

// Behind an empty control white; behind a picture the grey of the pages the control sits on. The
// grey is written here, the lower of the two rungs; pagekit/page_colours.h names it PAGE_BACKGROUND.
inline constexpr COLORREF PICTURE_EMPTY_BACKGROUND = RGB(255, 255, 255);
inline constexpr COLORREF PICTURE_BACKGROUND = RGB(241, 241, 241);

// GIF disposal methods the animation acts on; the others leave the frame in place.
inline constexpr int GIF_DISPOSE_BACKGROUND = 2;
inline constexpr int GIF_DISPOSE_PREVIOUS = 3;

// One frame of an animation, decoded once at load time. The record owns its picture reference.
struct GifFrame {
    GifFrame() = default;
    GifFrame(IPicture* picture, const GifFrameSpan& span);
    GifFrame(GifFrame&& other) noexcept;
    GifFrame& operator=(GifFrame&& other) noexcept;
    GifFrame(const GifFrame&) = delete;
    GifFrame& operator=(const GifFrame&) = delete;
    ~GifFrame();

    IPicture* m_pPicture = nullptr;  // the frame, loaded from its single-frame GIF
    int m_nWidth = 0;                // from the frame's image descriptor, pixels
    int m_nHeight = 0;
    int m_nLeft = 0;                 // position on the logical screen, pixels
    int m_nTop = 0;
    int m_nDelay = GIF_NO_DELAY;     // hundredths of a second; -1 without a graphic control extension
    int m_nDisposal = 0;             // 0 to 7
};

// Threading: the window's thread loads, starts, stops, clears and paints. While an animation plays,
// one thread of the control's own (started by StartAnimation, ended and closed by StopAnimation)
// draws the frames into the off-screen bitmap and invalidates the control; it reads the frame list,
// the sizes and the background colour, which the window's thread changes only after it has seen
// the thread end. The thread touches the window only through InvalidateRect, which never waits, so
// the window's thread may block in StopAnimation without a deadlock. ClearPicture and WM_DESTROY
// always stop the thread before anything it uses is released.
// Ownership: a member of the page that shows it, bound to the page's control with DDX_Control; it
// owns its frames, its off-screen bitmap and its animation thread, which it ends before it goes.
class CPictureEx : public CStatic {
public:
    CPictureEx();
    ~CPictureEx() override;

    // Copies the resource of type "GIF" with this id into a movable global block and loads it.
    bool LoadFromResource(UINT nResourceId);
    // Loads the first dwSize bytes of the block (only read; the caller keeps and frees it). Data
    // that begin with "GIF" are split into frames; anything else is one still picture.
    bool LoadFromBuffer(HGLOBAL hGlobal, DWORD dwSize);
    // Draws a still picture (true) or starts the animation thread (false, as when nothing is loaded).
    bool StartAnimation();
    void StopAnimation();
    // Stops the animation and releases every picture, bitmap and context: the control is empty.
    void ClearPicture();

    // ---- what the control holds (for the pages and the tests) ----------------------------------
    SIZE GetSize() const { return SIZE{m_nWidth, m_nHeight}; }
    COLORREF GetBkColor() const { return m_clrBackground; }
    bool IsGIF() const { return m_bIsGIF != FALSE; }
    bool IsReady() const { return m_bReady != FALSE; }
    bool IsAnimating() const { return m_bAnimating.load() != FALSE; }
    bool HasAnimationThread() const { return m_hThread != nullptr; }
    bool HasStillPicture() const { return m_pPicture != nullptr; }
    UINT GetCurrentFrame() const { return m_nCurrFrame.load(); }
    std::size_t GetFrameCount() const { return m_arrFrames.size(); }
    // Null outside the list.
    const GifFrame* GetFrame(std::size_t index) const { return index < m_arrFrames.size() ? &m_arrFrames[index] : nullptr; }

protected:
    afx_msg void OnPaint();
    afx_msg void OnDestroy();
    DECLARE_MESSAGE_MAP()

private:
    bool LoadGif(std::span<const std::uint8_t> data, HGLOBAL hGlobal, DWORD dwSize);
    bool LoadStillPicture(HGLOBAL hGlobal, DWORD dwSize);
    void LoadFrames();
    void LoadFrame(const GifFrameSpan& span);
    bool PrepareDC();
    bool FailLoad();

    static DWORD ThreadAnimationProc(LPVOID param);
    void ThreadAnimation();
    bool RenderPicture(IPicture* picture, int x, int y, int cx, int cy);
    void FillBackground(const RECT& area);
    void SaveAreaUnder(const GifFrame& frame);
    void ApplyDisposal(const GifFrame& frame);
    void DeleteSavedArea();
    int PaintLeft() const;

    int m_nWidth = 0;  // picture size, pixels: the logical screen of a GIF, else the picture's own
    int m_nHeight = 0;
    COLORREF m_clrBackground = PICTURE_EMPTY_BACKGROUND;
    std::atomic<UINT> m_nCurrFrame{0};  // kept across stop and start; the thread moves it on

    GifWalk m_walk;  // the loader's walk state, used only while loading

    BOOL m_bIsGIF = FALSE;
    std::atomic<BOOL> m_bAnimating{FALSE};   // the thread is inside its loop
    std::atomic<BOOL> m_bExitThread{FALSE};  // stop requested
    BOOL m_bReady = FALSE;                   // the off-screen bitmap exists

    HDC m_hMemDC = nullptr;          // the off-screen context
    HDC m_hDispMemDC = nullptr;      // the saved area under a frame with disposal 3, while it shows
    HBITMAP m_hDispMemBM = nullptr;
    HGDIOBJ m_hDispOldBM = nullptr;
    HBITMAP m_hBitmap = nullptr;     // the off-screen bitmap, picture size
    HGDIOBJ m_hOldBitmap = nullptr;

    HANDLE m_hThread = nullptr;      // the animation thread; closed only by StopAnimation
    HWND m_hThreadWnd = nullptr;     // the window the thread invalidates, fixed before it starts
    HANDLE m_hExitEvent = nullptr;   // manual-reset; signalled to stop

    IPicture* m_pPicture = nullptr;  // a still picture, or a GIF with one frame
    std::vector<GifFrame> m_arrFrames;

    // Guards the off-screen pixels between the thread's drawing and WM_PAINT's copy: the platform's
    // bitmaps are plain memory, and a copy racing a render would be a data race on them, not just a
    // torn picture. Held only while drawing into or copying out of the bitmap, never while waiting.
    std::mutex m_drawLock;
};
