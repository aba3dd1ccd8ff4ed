// CPictureEx: loading from the resources or a global block, showing, stopping, clearing and painting.
#include "widgets/picture_ex.h"

#include <cstring>
#include <utility>

#include "platform/controls/control_base.h"
#include "platform/gdi/bitmaps.h"
#include "platform/mfc/win_app.h"
#include "platform/os/sync.h"
#include "res/resource_table.h"

namespace {

constexpr LPCWSTR PICTURE_RESOURCE_TYPE = L"GIF";
constexpr int HIMETRIC_PER_INCH = 2540;
// The picture sits this far left of the main window's centre line.
constexpr int PAINT_CENTRE_SHIFT = 8;

}  // namespace

GifFrame::GifFrame(IPicture* picture, const GifFrameSpan& span)
    : m_pPicture(picture),
      m_nWidth(span.width),
      m_nHeight(span.height),
      m_nLeft(span.left),
      m_nTop(span.top),
      m_nDelay(span.delay),
      m_nDisposal(span.disposal) {}

GifFrame::GifFrame(GifFrame&& other) noexcept { *this = std::move(other); }

GifFrame& GifFrame::operator=(GifFrame&& other) noexcept {
    if (this != &other) {
        if (m_pPicture != nullptr) m_pPicture->Release();
        m_pPicture = std::exchange(other.m_pPicture, nullptr);
        m_nWidth = other.m_nWidth;
        m_nHeight = other.m_nHeight;
        m_nLeft = other.m_nLeft;
        m_nTop = other.m_nTop;
        m_nDelay = other.m_nDelay;
        m_nDisposal = other.m_nDisposal;
    }
    return *this;
}

GifFrame::~GifFrame() {
    if (m_pPicture != nullptr) m_pPicture->Release();
}

BEGIN_MESSAGE_MAP(CPictureEx, CStatic)
    ON_WM_PAINT()
    ON_WM_DESTROY()
END_MESSAGE_MAP()

CPictureEx::CPictureEx() : m_hExitEvent(CreateEventW(nullptr, TRUE, FALSE, nullptr)) {}

CPictureEx::~CPictureEx() {
    ClearPicture();
    if (m_hExitEvent != nullptr) CloseHandle(m_hExitEvent);
}

// ---- loading ----------------------------------------------------------------------------------------

bool CPictureEx::LoadFromResource(UINT nResourceId) {
    HINSTANCE module = AfxGetResourceHandle();
    HRSRC resource = FindResourceW(module, MAKEINTRESOURCEW(nResourceId), PICTURE_RESOURCE_TYPE);
    if (resource == nullptr) return false;
    HGLOBAL loaded = LoadResource(module, resource);
    const DWORD size = SizeofResource(module, resource);
    const void* bytes = loaded != nullptr ? LockResource(loaded) : nullptr;
    if (bytes == nullptr || size == 0) return false;
    HGLOBAL block = GlobalAlloc(GMEM_MOVEABLE, size);
    if (block == nullptr) return false;
    void* copy = GlobalLock(block);
    if (copy == nullptr) {
        GlobalFree(block);
        return false;
    }
    std::memcpy(copy, bytes, size);
    GlobalUnlock(block);
    const bool loaded_ok = LoadFromBuffer(block, size);
    GlobalFree(block);
    return loaded_ok;
}

bool CPictureEx::LoadFromBuffer(HGLOBAL hGlobal, DWORD dwSize) {
    ClearPicture();
    // The size is the caller's word; the block must really hold that many bytes.
    if (dwSize == 0 || dwSize > GlobalSize(hGlobal) || dwSize > GIF_MAX_DATA_BYTES) return false;
    const auto* data = static_cast<const std::uint8_t*>(GlobalLock(hGlobal));
    if (data == nullptr) return false;
    const std::span<const std::uint8_t> bytes(data, dwSize);
    if (!HasGifSignature(bytes)) {
        GlobalUnlock(hGlobal);
        if (!LoadStillPicture(hGlobal, dwSize)) return FailLoad();
        OLE_XSIZE_HIMETRIC hm_width = 0;
        OLE_YSIZE_HIMETRIC hm_height = 0;
        m_pPicture->get_Width(&hm_width);
        m_pPicture->get_Height(&hm_height);
        HDC hdc = ::GetDC(m_hWnd);
        m_nWidth = MulDiv(hm_width, GetDeviceCaps(hdc, LOGPIXELSX), HIMETRIC_PER_INCH);
        m_nHeight = MulDiv(hm_height, GetDeviceCaps(hdc, LOGPIXELSY), HIMETRIC_PER_INCH);
        ::ReleaseDC(m_hWnd, hdc);
        return PrepareDC() || FailLoad();
    }
    const bool loaded = LoadGif(bytes, hGlobal, dwSize);  // unlocks the block
    m_walk = GifWalk{};  // the walk's data pointer must not outlive the lock
    if (!loaded) return FailLoad();
    return PrepareDC() || FailLoad();
}

bool CPictureEx::LoadGif(std::span<const std::uint8_t> data, HGLOBAL hGlobal, DWORD dwSize) {
    GifHeader header;
    // A logical screen larger than any bitmap the platform makes is refused before a frame is decoded.
    if (!BeginGifWalk(data, &m_walk, &header) || !lumiro::platform::BitmapSizeAllowed(header.width, header.height)) {
        GlobalUnlock(hGlobal);
        return false;
    }
    m_bIsGIF = TRUE;
    m_nWidth = header.width;
    m_nHeight = header.height;
    std::size_t frames = 0;
    while (frames < 2 && SkipOneFrame(m_walk)) ++frames;  // one or more than one is all that matters
    if (frames == 0) {
        GlobalUnlock(hGlobal);
        return false;
    }
    if (frames == 1) {
        GlobalUnlock(hGlobal);
        return LoadStillPicture(hGlobal, dwSize);
    }
    LoadFrames();
    GlobalUnlock(hGlobal);
    return !m_arrFrames.empty();
}

bool CPictureEx::LoadStillPicture(HGLOBAL hGlobal, DWORD dwSize) {
    IStream* stream = nullptr;
    if (FAILED(CreateStreamOnHGlobal(hGlobal, FALSE, &stream)) || stream == nullptr) return false;
    const HRESULT hr = OleLoadPicture(stream, static_cast<LONG>(dwSize), FALSE, IID_IPicture,
                                      reinterpret_cast<LPVOID*>(&m_pPicture));
    stream->Release();
    return SUCCEEDED(hr) && m_pPicture != nullptr;
}

void CPictureEx::LoadFrames() {
    RewindGifWalk(m_walk);
    GifFrameSpan span;
    std::uint64_t pixels = 0;
    std::size_t walked = 0;
    while (walked < PICTURE_MAX_FRAMES && BuildNextFrame(m_walk, &span)) {
        ++walked;
        pixels += static_cast<std::uint64_t>(span.width) * static_cast<std::uint64_t>(span.height);
        if (pixels > PICTURE_MAX_FRAME_PIXELS) break;
        LoadFrame(span);
    }
}

// One frame as a single-frame GIF in fixed memory, which its stream frees. A frame the picture
// loader refuses is left out.
void CPictureEx::LoadFrame(const GifFrameSpan& span) {
    const std::size_t total = SingleFrameGifSize(m_walk, span);
    HGLOBAL block = GlobalAlloc(GMEM_FIXED, total);
    if (block == nullptr) return;
    auto* bytes = static_cast<std::uint8_t*>(GlobalLock(block));
    const bool written = bytes != nullptr && WriteSingleFrameGif(m_walk, span, std::span<std::uint8_t>(bytes, total));
    GlobalUnlock(block);
    IStream* stream = nullptr;
    if (!written || FAILED(CreateStreamOnHGlobal(block, TRUE, &stream)) || stream == nullptr) {
        GlobalFree(block);
        return;
    }
    IPicture* picture = nullptr;
    const HRESULT hr =
        OleLoadPicture(stream, static_cast<LONG>(total), FALSE, IID_IPicture, reinterpret_cast<LPVOID*>(&picture));
    stream->Release();
    if (SUCCEEDED(hr) && picture != nullptr) m_arrFrames.emplace_back(picture, span);
}

// The control takes the picture's size; the off-screen bitmap of that size starts in the menu colour.
bool CPictureEx::PrepareDC() {
    if (m_hWnd != nullptr) SetWindowPos(nullptr, 0, 0, m_nWidth, m_nHeight, SWP_NOMOVE | SWP_NOZORDER);
    HDC hdc = ::GetDC(m_hWnd);
    if (hdc == nullptr) return false;
    m_hMemDC = CreateCompatibleDC(hdc);
    m_hBitmap = m_hMemDC != nullptr ? CreateCompatibleBitmap(hdc, m_nWidth, m_nHeight) : nullptr;
    ::ReleaseDC(m_hWnd, hdc);
    if (m_hBitmap == nullptr) {
        if (m_hMemDC != nullptr) DeleteDC(m_hMemDC);
        m_hMemDC = nullptr;
        return false;
    }
    m_hOldBitmap = SelectObject(m_hMemDC, m_hBitmap);
    m_clrBackground = PICTURE_BACKGROUND;
    const RECT whole{0, 0, m_nWidth, m_nHeight};
    FillRect(m_hMemDC, &whole, reinterpret_cast<HBRUSH>(static_cast<INT_PTR>(COLOR_MENU + 1)));
    m_bReady = TRUE;
    return true;
}

// A load that fails leaves the control empty, whatever it had made so far.
bool CPictureEx::FailLoad() {
    ClearPicture();
    return false;
}

// ---- showing and stopping ---------------------------------------------------------------------------

bool CPictureEx::StartAnimation() {
    if (!m_bReady) return false;
    if (m_bIsGIF && m_arrFrames.size() > 1) {
        if (m_hThread != nullptr) return false;  // already playing: one thread per control
        if (m_nCurrFrame.load() >= m_arrFrames.size()) m_nCurrFrame = 0;
        m_hThreadWnd = m_hWnd;
        HANDLE thread = CreateThread(nullptr, 0, ThreadAnimationProc, this, CREATE_SUSPENDED, nullptr);
        if (thread == nullptr) return false;
        m_hThread = thread;
        ResumeThread(thread);
        return false;
    }
    // A still picture; or, of an animation whose other frames the loader refused, the one frame left.
    IPicture* still = m_pPicture;
    RECT place{0, 0, m_nWidth, m_nHeight};
    if (still == nullptr && m_arrFrames.size() == 1) {
        const GifFrame& only = m_arrFrames.front();
        still = only.m_pPicture;
        place = RECT{only.m_nLeft, only.m_nTop, only.m_nLeft + only.m_nWidth, only.m_nTop + only.m_nHeight};
    }
    if (still == nullptr) return false;
    bool drawn = false;
    {
        std::lock_guard lock(m_drawLock);
        FillBackground(RECT{0, 0, m_nWidth, m_nHeight});
        drawn = RenderPicture(still, place.left, place.top, place.right - place.left, place.bottom - place.top);
    }
    if (drawn) ::InvalidateRect(m_hWnd, nullptr, FALSE);
    return drawn;
}

void CPictureEx::StopAnimation() {
    m_bAnimating = FALSE;
    m_bExitThread = TRUE;
    SetEvent(m_hExitEvent);
    if (m_hThread != nullptr) {
        // The event wakes the thread at once; only a render in progress can hold it up. Everything
        // it uses is released once this returns, so a thread that has not ended within the usual
        // wait is waited for without a limit rather than left running over freed pictures.
        if (WaitForSingleObject(m_hThread, PICTURE_STOP_WAIT_MS) == WAIT_TIMEOUT)
            WaitForSingleObject(m_hThread, INFINITE);
        CloseHandle(m_hThread);
        m_hThread = nullptr;
    }
    ResetEvent(m_hExitEvent);
    m_bExitThread = FALSE;
}

void CPictureEx::ClearPicture() {
    StopAnimation();
    if (m_pPicture != nullptr) {
        m_pPicture->Release();
        m_pPicture = nullptr;
    }
    m_arrFrames.clear();
    DeleteSavedArea();
    if (m_hMemDC != nullptr) {
        SelectObject(m_hMemDC, m_hOldBitmap);
        DeleteDC(m_hMemDC);
    }
    if (m_hBitmap != nullptr) DeleteObject(m_hBitmap);
    m_hMemDC = nullptr;
    m_hBitmap = nullptr;
    m_hOldBitmap = nullptr;
    m_nCurrFrame = 0;
    m_bIsGIF = FALSE;
    m_bAnimating = FALSE;
    m_bExitThread = FALSE;
    m_bReady = FALSE;
    m_clrBackground = PICTURE_EMPTY_BACKGROUND;
}

// ---- window messages --------------------------------------------------------------------------------

void CPictureEx::OnPaint() {
    CPaintDC dc(this);
    // What the picture leaves uncovered (all of an empty control, the strip left of a picture that
    // is drawn shifted to the main window's middle) shows the page beneath, as a control that
    // paints nothing does on a page that paints itself.
    RECT client{};
    GetClientRect(&client);
    lumiro::controls::FillBackground(m_hWnd, dc.m_hDC, client, static_cast<HBRUSH>(GetStockObject(HOLLOW_BRUSH)));
    if (!m_bReady) return;
    const int left = PaintLeft();
    std::lock_guard lock(m_drawLock);
    ::BitBlt(dc.m_hDC, left, 0, m_nWidth, m_nHeight, m_hMemDC, 0, 0, SRCCOPY);
}

void CPictureEx::OnDestroy() {
    StopAnimation();
    CStatic::OnDestroy();
}

// Centred on the main window, 8 pixels to the left: x = W/2 - w/2 - 8, each half truncated. Without
// a main window (a control on its own) the picture starts at the control's left edge.
int CPictureEx::PaintLeft() const {
    CWnd* main = AfxGetMainWnd();
    if (main == nullptr || main->GetSafeHwnd() == nullptr) return 0;
    RECT frame{};
    main->GetWindowRect(&frame);
    return (frame.right - frame.left) / 2 - m_nWidth / 2 - PAINT_CENTRE_SHIFT;
}
