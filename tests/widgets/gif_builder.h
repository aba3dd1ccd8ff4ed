// Small GIFs for the picture control's tests, block by block: the image data encoded by giflib, the
// other blocks written byte by byte, so that a test can put any block anywhere.
#pragma once

#include <cstdint>
#include <initializer_list>
#include <string>
#include <vector>

namespace gif_test {

using Bytes = std::vector<std::uint8_t>;

// The eight colours of the global colour table every test GIF carries, by index.
enum Colour : std::uint8_t { RED, GREEN, BLUE, WHITE, BLACK, YELLOW, CYAN, MAGENTA };
// The same colours as the platform's pixels (0x00RRGGBB).
std::uint32_t Pixel(Colour colour);
inline constexpr std::uint32_t BACKGROUND_PIXEL = 0xF1F1F1;

// "GIF89a", the logical screen descriptor and the eight-colour global table (13 + 24 bytes).
Bytes Header(int width, int height);
// A graphic control extension; transparent < 0 gives none.
Bytes GraphicControl(int disposal, int delay, int transparent = -1);
// An image block: descriptor without a local table, code size and giflib's compressed rows.
// `indices` holds width x height colour indices, rows top first.
Bytes Image(int left, int top, int width, int height, const Bytes& indices);
// The same with every pixel one colour.
Bytes SolidImage(int left, int top, int width, int height, Colour colour);
Bytes Comment(const std::string& text);
Bytes LoopExtension();  // the usual application extension that asks for endless looping
Bytes Trailer();

Bytes Cat(std::initializer_list<Bytes> parts);

// A tiny 24-bit BMP file (bottom-up rows, padded to four bytes) from 0x00RRGGBB pixels, rows top first.
Bytes Bmp(int width, int height, const std::vector<std::uint32_t>& pixels);

}  // namespace gif_test
