// Streams over global memory, OleLoadPicture, and the picture object: decoded pixels measured in
// HIMETRIC and rendered into a DC with their transparency.
#include "platform/gdi/ole_picture.h"

#include <algorithm>
#include <atomic>
#include <cstring>
#include <vector>

#include "platform/gdi/image_decode.h"
#include "platform/gdi/raster.h"

using namespace lumiro::platform::gdi;

namespace {

// A picture stream larger than this is refused rather than read into memory.
constexpr size_t MAX_PICTURE_BYTES = 64u * 1024 * 1024;

// The read/write position is kept here, not in the block. Each call locks the block again, so the
// size seen is the block's size at that moment.
class HGlobalStream final : public lumiro::platform::ComObject<IStream, IID_IStream> {
public:
    HGlobalStream(HGLOBAL block, bool delete_on_release) : m_hBlock(block), m_bDelete(delete_on_release) {}

    HRESULT Read(void* buffer, ULONG bytes, ULONG* read) override {
        if (read != nullptr) *read = 0;
        // A null buffer is accepted only for a zero-byte read.
        if (buffer == nullptr && bytes > 0) return STG_E_INVALIDFUNCTION;
        size_t size = 0;
        auto* data = static_cast<const std::uint8_t*>(lumiro::platform::LockGlobalBlock(m_hBlock, 0, &size));
        if (data == nullptr) return E_FAIL;
        // A read at or past the end copies nothing and still returns S_OK. For example, a size of
        // 10, position 8 and 5 bytes asked gives n = 2.
        size_t n = m_nPosition >= size ? 0 : std::min<size_t>(bytes, size - m_nPosition);
        if (n > 0) std::memcpy(buffer, data + m_nPosition, n);
        GlobalUnlock(m_hBlock);
        m_nPosition += n;
        if (read != nullptr) *read = static_cast<ULONG>(n);
        return S_OK;
    }

    HRESULT Write(const void* buffer, ULONG bytes, ULONG* written) override {
        if (written != nullptr) *written = 0;
        if (buffer == nullptr && bytes > 0) return STG_E_INVALIDFUNCTION;
        // The second test is written as a subtraction so that m_nPosition + bytes cannot overflow.
        // For example, a position 10 bytes short of the limit with a 20-byte write is refused.
        if (m_nPosition > MAX_PICTURE_BYTES || bytes > MAX_PICTURE_BYTES - m_nPosition)
            return static_cast<HRESULT>(0x80030070);  // STG_E_MEDIUMFULL
        const size_t end = m_nPosition + bytes;
        size_t size = 0;
        // The end of the write is passed as the needed size. If the block cannot be locked at that
        // size, the write fails as STG_E_MEDIUMFULL and the position does not move.
        auto* data = static_cast<std::uint8_t*>(lumiro::platform::LockGlobalBlock(m_hBlock, end, &size));
        if (data == nullptr) return static_cast<HRESULT>(0x80030070);  // STG_E_MEDIUMFULL
        if (bytes > 0) std::memcpy(data + m_nPosition, buffer, bytes);
        GlobalUnlock(m_hBlock);
        m_nPosition = end;
        if (written != nullptr) *written = bytes;
        return S_OK;
    }

    // An unknown origin is refused. So is any move that would make the position negative or
    // overflow int64: for example, base 100 with a move of -150.
    HRESULT Seek(LARGE_INTEGER move, DWORD origin, ULARGE_INTEGER* new_position) override {
        std::int64_t base = 0;
        if (origin == STREAM_SEEK_CUR)
            base = static_cast<std::int64_t>(m_nPosition);
        else if (origin == STREAM_SEEK_END)
            base = static_cast<std::int64_t>(GlobalSize(m_hBlock));
        else if (origin != STREAM_SEEK_SET)
            return STG_E_INVALIDFUNCTION;
        // base is never negative, so -base cannot overflow (unlike negating INT64_MIN).
        if (move.QuadPart < 0 ? move.QuadPart < -base : move.QuadPart > INT64_MAX - base)
            return STG_E_INVALIDFUNCTION;
        // A position past the end is allowed; a later Read from there returns 0 bytes.
        m_nPosition = static_cast<size_t>(base + move.QuadPart);
        if (new_position != nullptr) new_position->QuadPart = m_nPosition;
        return S_OK;
    }

private:
    // The private destructor means the stream cannot be deleted directly or made on the stack,
    // only released. An owning stream frees its block here.
    ~HGlobalStream() override {
        if (m_bDelete) GlobalFree(m_hBlock);
    }

    HGLOBAL m_hBlock;
    bool m_bDelete;
    size_t m_nPosition = 0;
};

// Pixels kept as 0xAARRGGBB; alpha 0 marks a transparent pixel.
class Picture final : public lumiro::platform::ComObject<IPicture, IID_IPicture> {
public:
    explicit Picture(lumiro::platform::DecodedImage image) : m_image(std::move(image)) {}

    // The handle is zeroed even though the call fails.
    HRESULT get_Handle(OLE_HANDLE* handle) override {
        if (handle != nullptr) *handle = 0;
        return E_NOTIMPL;
    }
    HRESULT get_Type(short* type) override {
        if (type == nullptr) return E_POINTER;
        *type = PICTYPE_BITMAP;
        return S_OK;
    }
    HRESULT get_Width(OLE_XSIZE_HIMETRIC* width) override {
        if (width == nullptr) return E_POINTER;
        *width = HimetricWidth();
        return S_OK;
    }
    HRESULT get_Height(OLE_YSIZE_HIMETRIC* height) override {
        if (height == nullptr) return E_POINTER;
        *height = HimetricHeight();
        return S_OK;
    }

    // Worked example for a 96 x 96 image, 2540 HIMETRIC each way. The whole picture, passed as
    // src_x 0, src_y 2540, src_cx 2540, src_cy -2540, maps to px 0, py 0, pw 96, ph 96. Passed
    // instead as src_y 0 and src_cy 2540, it maps to py 96 and ph -96, which copies the rows
    // upside down.
    HRESULT Render(HDC hdc, LONG x, LONG y, LONG cx, LONG cy, OLE_XPOS_HIMETRIC src_x, OLE_YPOS_HIMETRIC src_y,
                   OLE_XSIZE_HIMETRIC src_cx, OLE_YSIZE_HIMETRIC src_cy, LPCRECT) override {
        DcState s;
        // An unknown DC is E_INVALIDARG. A DC with no drawable target is S_OK, with nothing drawn.
        if (!SnapshotDc(hdc, &s)) return E_INVALIDARG;
        const LONG hm_w = HimetricWidth(), hm_h = HimetricHeight();
        const int w = m_image.width, h = m_image.height;
        // HIMETRIC runs upwards from the picture's bottom edge; pixels run down from the top.
        const int px = MulDiv(src_x, w, hm_w);
        const int py = MulDiv(hm_h - src_y, h, hm_h);
        const int pw = MulDiv(src_cx, w, hm_w);
        const int ph = MulDiv(-src_cy, h, hm_h);
        Target t;
        if (!ResolveTarget(s, &t)) return S_OK;
        PixelSource source{m_image.argb.data(), w, h};
        // With a negative height the copy starts at row py - 1, the last row inside the span: 95
        // rather than 96 in the example above.
        if (ph < 0)  // a source running downwards in HIMETRIC: the rows come out upside down
            StretchCopy(t, x, y, cx, cy, source, px, py - 1, pw, ph, CopyMode::Alpha);
        else
            StretchCopy(t, x, y, cx, cy, source, px, py, pw, ph, CopyMode::Alpha);
        return S_OK;
    }

private:
    ~Picture() override = default;
    // At 96 pixels per inch, 96 pixels is 2540 HIMETRIC, one inch.
    LONG HimetricWidth() const { return MulDiv(m_image.width, 2540, 96); }
    LONG HimetricHeight() const { return MulDiv(m_image.height, 2540, 96); }

    lumiro::platform::DecodedImage m_image;
};

// A positive size must arrive whole in one Read call. Size 0 reads 16 KiB chunks until a Read
// returns nothing. A negative size, or one over MAX_PICTURE_BYTES, is refused.
bool ReadStream(IStream* stream, LONG size, std::vector<std::uint8_t>* bytes) {
    if (size < 0 || static_cast<size_t>(size) > MAX_PICTURE_BYTES) return false;
    if (size > 0) {
        bytes->resize(static_cast<size_t>(size));
        ULONG read = 0;
        if (FAILED(stream->Read(bytes->data(), static_cast<ULONG>(size), &read))) return false;
        return read == static_cast<ULONG>(size);
    }
    std::uint8_t chunk[16384];
    while (true) {
        ULONG read = 0;
        if (FAILED(stream->Read(chunk, sizeof chunk, &read))) return false;
        if (read == 0) return true;
        // The cap is checked before appending, so the buffer never grows beyond MAX_PICTURE_BYTES.
        if (bytes->size() + read > MAX_PICTURE_BYTES) return false;
        bytes->insert(bytes->end(), chunk, chunk + read);
    }
}

}  // namespace

HRESULT CreateStreamOnHGlobal(HGLOBAL block, BOOL delete_on_release, LPSTREAM* out) {
    if (out == nullptr) return E_INVALIDARG;
    *out = nullptr;
    // A null block gets a new empty movable block. For any other block, a successful lock proves
    // the handle is known, and it is unlocked at once.
    if (block == nullptr) {
        block = GlobalAlloc(GMEM_MOVEABLE, 0);
        if (block == nullptr) return E_OUTOFMEMORY;
    } else if (GlobalLock(block) == nullptr) {
        return E_INVALIDARG;
    } else {
        GlobalUnlock(block);
    }
    *out = new HGlobalStream(block, delete_on_release != FALSE);
    return S_OK;
}

HRESULT OleLoadPicture(LPSTREAM stream, LONG size, BOOL, REFIID iid, LPVOID* out) {
    if (out == nullptr) return E_POINTER;
    *out = nullptr;
    if (stream == nullptr) return E_POINTER;
    // IPicture derives from IUnknown, so both interfaces are served by the same IPicture pointer.
    if (!(iid == IID_IPicture) && !(iid == IID_IUnknown)) return E_NOINTERFACE;
    std::vector<std::uint8_t> bytes;
    // A failed or short read is reported as CTL_E_INVALIDPICTURE, just as data that fail to decode
    // are.
    if (!ReadStream(stream, size, &bytes)) return CTL_E_INVALIDPICTURE;
    lumiro::platform::DecodedImage image;
    bool ok = false;
    switch (lumiro::platform::DetectImageFormat(bytes.data(), bytes.size())) {
        case lumiro::platform::ImageFormat::Gif: ok = lumiro::platform::DecodeGif(bytes.data(), bytes.size(), &image); break;
        case lumiro::platform::ImageFormat::Bmp:
            ok = lumiro::platform::DecodeBmp(bytes.data(), bytes.size(), false, &image);
            break;
        case lumiro::platform::ImageFormat::Jpeg:
            ok = lumiro::platform::DecodeJpeg(bytes.data(), bytes.size(), &image);
            break;
        case lumiro::platform::ImageFormat::Ico:
            // 0 x 0 takes the first image in the ICO file.
            ok = lumiro::platform::DecodeIco(bytes.data(), bytes.size(), 0, 0, &image);
            break;
        default: break;  // PNG and anything else: not a picture this loader knows
    }
    if (!ok) return CTL_E_INVALIDPICTURE;
    *out = static_cast<IPicture*>(new Picture(std::move(image)));
    return S_OK;
}
