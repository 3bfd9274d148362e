// PNG pictures held in memory, decoded into straight-alpha RGBA pixels, top
// row first. Plain C++: the windows draw what it returns, and the unit tests
// compare it with an independent decoder.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <vector>

namespace mirvatol {

// Pictures larger than this in either direction are refused.
constexpr int kMaxPictureSide = 4096;

struct RgbaImage {
    int width = 0;
    int height = 0;
    std::vector<std::uint8_t> pixels;  // 4 bytes a pixel: R, G, B, A
};

// Empty when the bytes are not a PNG picture, are damaged, or hold a picture
// larger than kMaxPictureSide.
std::optional<RgbaImage> DecodePng(const std::uint8_t* bytes, std::size_t size);

}  // namespace mirvatol
