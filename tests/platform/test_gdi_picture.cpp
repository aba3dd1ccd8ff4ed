// The picture loader: streams over global memory, OleLoadPicture on GIF, BMP and JPEG files, sizes
// in HIMETRIC, rendering with transparency, and damaged input refused cleanly.
#include <gtest/gtest.h>
#include <sys/resource.h>

#include <cstring>
#include <fstream>
#include <random>

#include "platform/gdi/image_decode.h"
#include "tests/platform/test_gdi_support.h"

namespace {

using gdi_test::Canvas;
using gdi_test::PictureIs;
using gdi_test::ReadDataFile;

// Loads bytes the way the animated picture control does: a movable global block, a stream that
// leaves the block to the caller, OleLoadPicture for IPicture.
HRESULT LoadPicture(const std::vector<std::uint8_t>& bytes, IPicture** picture, LONG size = -1) {
    HGLOBAL block = GlobalAlloc(GMEM_MOVEABLE, bytes.size());
    if (block == nullptr) return E_OUTOFMEMORY;
    void* data = GlobalLock(block);
    if (!bytes.empty()) std::memcpy(data, bytes.data(), bytes.size());
    GlobalUnlock(block);
    IStream* stream = nullptr;
    HRESULT hr = CreateStreamOnHGlobal(block, FALSE, &stream);
    if (SUCCEEDED(hr)) {
        hr = OleLoadPicture(stream, size < 0 ? static_cast<LONG>(bytes.size()) : size, FALSE, IID_IPicture,
                            reinterpret_cast<void**>(picture));
        stream->Release();
    }
    GlobalFree(block);
    return hr;
}

// Renders the whole picture the way the control does: source (0, height, width, -height) in HIMETRIC.
void RenderWhole(IPicture* picture, HDC dc, int x, int y, int cx, int cy) {
    OLE_XSIZE_HIMETRIC w = 0;
    OLE_YSIZE_HIMETRIC h = 0;
    picture->get_Width(&w);
    picture->get_Height(&h);
    ASSERT_EQ(S_OK, picture->Render(dc, x, y, cx, cy, 0, h, w, -h, nullptr));
}

TEST(GdiPictureTest, GifTransparentIndexLeavesTheDestinationAsItWas) {
    IPicture* picture = nullptr;
    ASSERT_EQ(S_OK, LoadPicture(ReadDataFile("tiny_transparent.gif"), &picture));
    OLE_XSIZE_HIMETRIC w = 0;
    OLE_YSIZE_HIMETRIC h = 0;
    EXPECT_EQ(S_OK, picture->get_Width(&w));
    EXPECT_EQ(S_OK, picture->get_Height(&h));
    EXPECT_EQ(106, w);  // 4 pixels at 96 per inch, in hundredths of a millimetre
    EXPECT_EQ(79, h);
    EXPECT_EQ(4, MulDiv(w, 96, 2540));
    EXPECT_EQ(3, MulDiv(h, 96, 2540));

    Canvas canvas(4, 3, RGB(0, 255, 255));
    RenderWhole(picture, canvas.dc(), 0, 0, 4, 3);
    EXPECT_TRUE(PictureIs(canvas, {"rgbc", "ccrg", "bcgr"}));

    Canvas larger(10, 7, RGB(0, 255, 255));  // scaled 2x at an offset
    RenderWhole(picture, larger.dc(), 1, 1, 8, 6);
    EXPECT_TRUE(PictureIs(larger, {"cccccccccc", "crrggbbccc", "crrggbbccc", "cccccrrggc", "cccccrrggc",
                                   "cbbccggrrc", "cbbccggrrc"}));

    Canvas flipped(4, 3, RGB(0, 255, 255));  // a source running upwards in HIMETRIC turns it over
    ASSERT_EQ(S_OK, picture->Render(flipped.dc(), 0, 0, 4, 3, 0, 0, w, h, nullptr));
    EXPECT_TRUE(PictureIs(flipped, {"bcgr", "ccrg", "rgbc"}));
    EXPECT_EQ(0u, picture->Release());
}

TEST(GdiPictureTest, InterlacedGifRowsLandInTheirPlaces) {
    IPicture* picture = nullptr;
    ASSERT_EQ(S_OK, LoadPicture(ReadDataFile("tiny_interlaced.gif"), &picture));
    Canvas canvas(2, 9);
    RenderWhole(picture, canvas.dc(), 0, 0, 2, 9);
    for (int y = 0; y < 9; ++y) {
        const int i = y % 8;  // the fixture's row y has colour index y % 8: (30i, 255 - 30i, 10i)
        EXPECT_EQ(RGB(static_cast<BYTE>(i * 30), static_cast<BYTE>(255 - i * 30), static_cast<BYTE>(i * 10)),
                  canvas.At(1, y))
            << "row " << y;
    }
    picture->Release();
}

TEST(GdiPictureTest, BmpDepthsAndLayoutsDecodeToTheirPixels) {
    struct Case {
        const char* file;
        int width, height;
        std::vector<COLORREF> pixels;  // rows top first
        OLE_XSIZE_HIMETRIC himetric_width;  // 2540 per 96 pixels, rounded
        OLE_YSIZE_HIMETRIC himetric_height;
    };
    const COLORREF white = RGB(255, 255, 255), black = RGB(0, 0, 0);
    const COLORREF p0 = RGB(0x11, 0x22, 0x33), p1 = RGB(0x44, 0x55, 0x66), p2 = RGB(0x77, 0x88, 0x99);
    const Case cases[] = {
        {"tiny_24bit.bmp", 3, 2, {RGB(255, 0, 0), RGB(0, 255, 0), RGB(0, 0, 255), white, black, RGB(0x10, 0x20, 0x30)}, 79, 53},
        // top-down rows; index 7 lies beyond the three colours and comes out black
        {"tiny_8bit_topdown.bmp", 5, 2, {p0, p1, p2, p1, p0, p2, p2, p2, p2, black}, 132, 53},
        {"tiny_1bit.bmp", 9, 1, {white, black, white, black, white, black, white, black, white}, 238, 26},
        {"tiny_4bit.bmp", 3, 1, {RGB(255, 0, 255), RGB(0, 0, 255), RGB(255, 0, 255)}, 79, 26},
        {"tiny_565.bmp", 2, 1, {RGB(255, 0, 0), RGB(0, 255, 0)}, 53, 26},
        {"tiny_32bit.bmp", 2, 1, {RGB(0x10, 0x20, 0x30), RGB(0x03, 0x02, 0x01)}, 53, 26},  // alpha byte ignored
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.file);
        IPicture* picture = nullptr;
        ASSERT_EQ(S_OK, LoadPicture(ReadDataFile(c.file), &picture));
        OLE_XSIZE_HIMETRIC w = 0;
        OLE_YSIZE_HIMETRIC h = 0;
        picture->get_Width(&w);
        picture->get_Height(&h);
        EXPECT_EQ(c.himetric_width, w);
        EXPECT_EQ(c.himetric_height, h);
        Canvas canvas(c.width, c.height, RGB(1, 2, 3));
        RenderWhole(picture, canvas.dc(), 0, 0, c.width, c.height);
        for (int y = 0; y < c.height; ++y)
            for (int x = 0; x < c.width; ++x)
                EXPECT_EQ(c.pixels[static_cast<size_t>(y * c.width + x)], canvas.At(x, y)) << x << "," << y;
        picture->Release();
    }
}

TEST(GdiPictureTest, JpegReportsItsSizeAndColours) {
    IPicture* picture = nullptr;
    ASSERT_EQ(S_OK, LoadPicture(ReadDataFile("small.jpg"), &picture));
    OLE_XSIZE_HIMETRIC w = 0;
    OLE_YSIZE_HIMETRIC h = 0;
    picture->get_Width(&w);
    picture->get_Height(&h);
    EXPECT_EQ(423, w);  // 16 x 8 pixels
    EXPECT_EQ(212, h);
    Canvas canvas(16, 8);
    RenderWhole(picture, canvas.dc(), 0, 0, 16, 8);
    // Left half red, right half blue in the fixture; JPEG is lossy, so only roughly.
    COLORREF left = canvas.At(2, 4), right = canvas.At(13, 4);
    EXPECT_GT(GetRValue(left), 200);
    EXPECT_LT(GetBValue(left), 60);
    EXPECT_GT(GetBValue(right), 200);
    EXPECT_LT(GetRValue(right), 60);
    picture->Release();
}

TEST(GdiPictureTest, DamagedOrForeignDataIsRefusedCleanly) {
    const char* files[] = {
        "bmp_pixels_offset_beyond_file.bmp", "bmp_pixel_rows_truncated.bmp",
        "bmp_palette_beyond_data.bmp",       "bmp_more_colours_than_depth_allows.bmp",
        "bmp_dimensions_too_large.bmp",      "bmp_zero_width.bmp",
        "bmp_height_int_min.bmp",            "bmp_unknown_header_size.bmp",
        "bmp_rle_compression.bmp",           "bmp_bitfields_zero_mask.bmp",
        "bmp_pixels_inside_headers.bmp",     "bmp_header_cut_short.bmp",
        "gif_image_data_truncated.gif",      "gif_no_image_before_trailer.gif",
        "gif_no_colour_table.gif",           "gif_image_too_large.gif",
        "gif_signature_only.gif",            "jpeg_truncated_after_header.jpg",
        "jpeg_markers_only.jpg",             "not_a_picture.txt",
    };
    for (const char* file : files) {
        SCOPED_TRACE(file);
        auto bytes = ReadDataFile(file);
        ASSERT_FALSE(bytes.empty());
        IPicture* picture = reinterpret_cast<IPicture*>(0x1);
        EXPECT_EQ(CTL_E_INVALIDPICTURE, LoadPicture(bytes, &picture));
        EXPECT_EQ(nullptr, picture);
    }
    IPicture* picture = nullptr;
    EXPECT_EQ(CTL_E_INVALIDPICTURE, LoadPicture({}, &picture));
}

TEST(GdiPictureTest, StreamSizeAndInterfaceRules) {
    auto gif = ReadDataFile("tiny_transparent.gif");
    IPicture* picture = nullptr;
    EXPECT_EQ(CTL_E_INVALIDPICTURE, LoadPicture(gif, &picture, 20)) << "only the first 20 bytes";
    EXPECT_EQ(CTL_E_INVALIDPICTURE, LoadPicture(gif, &picture, static_cast<LONG>(gif.size() + 1)))
        << "more bytes than the stream holds";
    ASSERT_EQ(S_OK, LoadPicture(gif, &picture, 0)) << "0 reads the whole stream";
    IUnknown* unknown = nullptr;
    EXPECT_EQ(S_OK, picture->QueryInterface(IID_IUnknown, reinterpret_cast<void**>(&unknown)));
    EXPECT_EQ(1u, unknown->Release());
    void* other = nullptr;
    EXPECT_EQ(E_NOINTERFACE, picture->QueryInterface(IID_IStream, &other));
    EXPECT_EQ(nullptr, other);
    EXPECT_EQ(0u, picture->Release());

    // A fixed block handed to a stream that frees it, as the control does with each frame.
    HGLOBAL fixed = GlobalAlloc(GMEM_FIXED, gif.size());
    std::memcpy(GlobalLock(fixed), gif.data(), gif.size());
    IStream* stream = nullptr;
    ASSERT_EQ(S_OK, CreateStreamOnHGlobal(fixed, TRUE, &stream));
    void* out = nullptr;
    EXPECT_EQ(E_NOINTERFACE, OleLoadPicture(stream, static_cast<LONG>(gif.size()), FALSE, IID_IStream, &out));
    stream->Release();
    EXPECT_EQ(0u, GlobalSize(fixed)) << "the stream freed its block";
    EXPECT_EQ(fixed, GlobalFree(fixed)) << "freeing twice is refused";
}

TEST(GdiPictureTest, GlobalBlocksLockCountsAndStreamsThatGrow) {
    HGLOBAL block = GlobalAlloc(GHND, 4);
    ASSERT_NE(nullptr, block);
    auto* bytes = static_cast<std::uint8_t*>(GlobalLock(block));
    EXPECT_EQ(0, bytes[3]) << "zero-filled";
    EXPECT_EQ(bytes, GlobalLock(block));
    EXPECT_TRUE(GlobalUnlock(block));
    EXPECT_FALSE(GlobalUnlock(block));
    IStream* stream = nullptr;
    ASSERT_EQ(S_OK, CreateStreamOnHGlobal(block, FALSE, &stream));
    ULONG written = 0;
    EXPECT_EQ(S_OK, stream->Write("abcdef", 6, &written));
    EXPECT_EQ(6u, written);
    EXPECT_EQ(6u, GlobalSize(block));
    LARGE_INTEGER back{-2};
    ULARGE_INTEGER at{};
    EXPECT_EQ(S_OK, stream->Seek(back, STREAM_SEEK_END, &at));
    EXPECT_EQ(4u, at.QuadPart);
    char tail[4] = {};
    ULONG read = 0;
    EXPECT_EQ(S_OK, stream->Read(tail, 4, &read));
    EXPECT_EQ(2u, read);
    EXPECT_EQ(std::string("ef"), std::string(tail, 2));
    LARGE_INTEGER before_start{-7};
    EXPECT_NE(S_OK, stream->Seek(before_start, STREAM_SEEK_END, nullptr));
    stream->Release();
    EXPECT_EQ(6u, GlobalSize(block)) << "kept by its owner";
    EXPECT_EQ(nullptr, GlobalFree(block));
    EXPECT_EQ(nullptr, GlobalLock(block));
}

// A pointer from GlobalLock stays valid until its GlobalUnlock: the block is neither moved by a
// resize nor freed under it.
TEST(GdiPictureTest, LockedBlocksAreNeitherMovedNorFreed) {
    HGLOBAL block = GlobalAlloc(GMEM_MOVEABLE, 4);
    auto* bytes = static_cast<char*>(GlobalLock(block));
    ASSERT_NE(nullptr, bytes);
    std::memcpy(bytes, "abcd", 4);
    EXPECT_FALSE(lumiro::platform::ResizeGlobalBlock(block, 4096));
    EXPECT_FALSE(lumiro::platform::ResizeGlobalBlock(block, 2));
    EXPECT_EQ(4u, GlobalSize(block));
    IStream* stream = nullptr;
    ASSERT_EQ(S_OK, CreateStreamOnHGlobal(block, FALSE, &stream));
    LARGE_INTEGER end{0};
    ASSERT_EQ(S_OK, stream->Seek(end, STREAM_SEEK_END, nullptr));
    EXPECT_NE(S_OK, stream->Write("efgh", 4, nullptr)) << "a write past the end would move the locked bytes";
    stream->Release();

    EXPECT_EQ(nullptr, GlobalFree(block));
    EXPECT_EQ(0u, GlobalSize(block)) << "the handle is dead at once";
    EXPECT_EQ(nullptr, GlobalLock(block));
    EXPECT_EQ(std::string("abcd"), std::string(bytes, 4)) << "the locked bytes are still there";
    EXPECT_FALSE(GlobalUnlock(block));  // the last unlock releases them
    EXPECT_EQ(block, GlobalFree(block)) << "freeing twice is refused";

    HGLOBAL free_block = GlobalAlloc(GMEM_MOVEABLE, 4);
    EXPECT_TRUE(lumiro::platform::ResizeGlobalBlock(free_block, 4096));
    EXPECT_EQ(4096u, GlobalSize(free_block));
    EXPECT_EQ(nullptr, GlobalFree(free_block));
}

// Seeks and writes at the edges of the 64-bit range fail instead of wrapping.
TEST(GdiPictureTest, StreamPositionsAtTheEdgesFail) {
    HGLOBAL block = GlobalAlloc(GHND, 8);
    IStream* stream = nullptr;
    ASSERT_EQ(S_OK, CreateStreamOnHGlobal(block, TRUE, &stream));
    const struct {
        std::int64_t move;
        DWORD origin;
    } refused[] = {{INT64_MIN, STREAM_SEEK_END}, {INT64_MIN, STREAM_SEEK_SET}, {INT64_MIN, STREAM_SEEK_CUR},
                   {-9, STREAM_SEEK_END}, {-1, STREAM_SEEK_SET}};
    for (const auto& r : refused) {
        ULARGE_INTEGER at{12345};
        EXPECT_NE(S_OK, stream->Seek(LARGE_INTEGER{r.move}, r.origin, &at)) << r.move << " from " << r.origin;
        EXPECT_EQ(12345u, at.QuadPart);
    }
    ASSERT_EQ(S_OK, stream->Seek(LARGE_INTEGER{INT64_MAX - 2}, STREAM_SEEK_SET, nullptr));
    ULONG written = 99;
    EXPECT_NE(S_OK, stream->Write("abcd", 4, &written));
    EXPECT_EQ(0u, written);
    EXPECT_EQ(8u, GlobalSize(block));
    stream->Release();
}

#if !defined(__SANITIZE_ADDRESS__)
// Exits 0 when the picture is refused with only 32 MB of address space to spare, 1 when it
// decodes, and dies when the decoder tries to allocate more.
[[noreturn]] void DecodeWithLittleAddressSpace(const std::vector<std::uint8_t>& bytes) {
    std::ifstream status("/proc/self/status");
    std::string line;
    long vm_kb = 0;
    while (std::getline(status, line))
        if (line.rfind("VmSize:", 0) == 0) vm_kb = std::stol(line.substr(7));
    const rlim_t limit = static_cast<rlim_t>(vm_kb + 32 * 1024) * 1024;
    const rlimit cap{limit, limit};
    if (vm_kb == 0 || ::setrlimit(RLIMIT_AS, &cap) != 0) std::_Exit(2);
    lumiro::platform::DecodedImage image;
    const bool decoded = lumiro::platform::DecodeImage(bytes.data(), bytes.size(), &image);
    std::_Exit(decoded ? 1 : 0);
}
#endif

// A file of a few dozen bytes whose header claims a 4096 x 4096 image: the decoder refuses it
// before setting aside 64 MB for pixels the file cannot hold. Checked in a child whose address
// space leaves no room for such an allocation (not under AddressSanitizer, which reserves far more).
TEST(GdiPictureTest, TinyFileClaimingAHugeImageAllocatesNothingLarge) {
#if defined(__SANITIZE_ADDRESS__)
    GTEST_SKIP() << "address-space limits do not mix with AddressSanitizer";
#else
    const std::vector<std::uint8_t> gif = {
        'G', 'I', 'F', '8', '9', 'a', 0x00, 0x10, 0x00, 0x10, 0x80, 0, 0,  // screen 4096 x 4096, 2 colours
        0, 0, 0, 255, 255, 255,                                              // the colour table
        0x2C, 0, 0, 0, 0, 0x00, 0x10, 0x00, 0x10, 0x00,                      // image 4096 x 4096
        0x02, 0x02, 0x4C, 0x01, 0x00, 0x3B};                                 // a few codes, then the end
    EXPECT_EXIT(DecodeWithLittleAddressSpace(gif), ::testing::ExitedWithCode(0), "");
#endif
}

// Every prefix of each valid picture, and seeded random corruptions of it, either load or fail;
// what loads renders. Run under the sanitizers this is the decoders' bounds test.
TEST(GdiPictureTest, TruncatedAndCorruptedPicturesNeverMisbehave) {
    const char* files[] = {"tiny_transparent.gif", "tiny_interlaced.gif", "tiny_24bit.bmp",
                           "tiny_8bit_topdown.bmp", "tiny_565.bmp", "small.jpg"};
    std::mt19937 random(1234);
    Canvas canvas(8, 8);
    auto attempt = [&](const std::vector<std::uint8_t>& bytes) {
        IPicture* picture = nullptr;
        if (LoadPicture(bytes, &picture) == S_OK) {
            RenderWhole(picture, canvas.dc(), 0, 0, 8, 8);
            picture->Release();
        }
    };
    for (const char* file : files) {
        SCOPED_TRACE(file);
        const auto original = ReadDataFile(file);
        for (size_t n = 0; n < original.size(); ++n)
            attempt(std::vector<std::uint8_t>(original.begin(), original.begin() + static_cast<long>(n)));
        for (int round = 0; round < 300; ++round) {
            auto bytes = original;
            const int flips = 1 + static_cast<int>(random() % 4);
            for (int i = 0; i < flips; ++i) bytes[random() % bytes.size()] = static_cast<std::uint8_t>(random());
            attempt(bytes);
        }
    }
}

}  // namespace
