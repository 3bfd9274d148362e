#include <gtest/gtest.h>

#include <cstdio>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "ui/PngDecoder.h"

namespace mirvatol {
namespace {

// The banner as the build renders it (set by tests/CMakeLists.txt).
const char kBanner[] = MIRVATOL_BANNER_PNG;

std::vector<std::uint8_t> ReadFile(const std::string& path) {
    std::ifstream file(path, std::ios::binary);
    return std::vector<std::uint8_t>(std::istreambuf_iterator<char>(file), {});
}

// What ImageMagick makes of the picture: 8-bit RGBA, top row first.
std::vector<std::uint8_t> ImageMagickPixels(const std::string& path) {
    std::vector<std::uint8_t> pixels;
    FILE* pipe = popen(("convert '" + path + "' -depth 8 rgba:- 2>/dev/null").c_str(), "r");
    if (!pipe) return pixels;
    std::uint8_t buffer[4096];
    size_t got = 0;
    while ((got = fread(buffer, 1, sizeof buffer, pipe)) > 0) pixels.insert(pixels.end(), buffer, buffer + got);
    pclose(pipe);
    return pixels;
}

TEST(PngDecoder, TheBannerDecodesToTheSamePixelsAsImageMagick) {
    const std::vector<std::uint8_t> bytes = ReadFile(kBanner);
    ASSERT_FALSE(bytes.empty()) << kBanner;
    const std::optional<RgbaImage> image = DecodePng(bytes.data(), bytes.size());
    ASSERT_TRUE(image);
    EXPECT_EQ(image->width, 359);
    EXPECT_EQ(image->height, 83);

    const std::vector<std::uint8_t> expected = ImageMagickPixels(kBanner);
    ASSERT_EQ(expected.size(), 359u * 83u * 4u) << "is ImageMagick's convert installed?";
    ASSERT_EQ(image->pixels.size(), expected.size());
    size_t differing = 0;
    for (size_t i = 0; i < expected.size(); ++i) differing += image->pixels[i] != expected[i];
    EXPECT_EQ(differing, 0u);
}

// The IHDR chunk follows the 8-byte signature and its own length and type.
constexpr size_t kWidthAt = 16;

void PutBigEndian(std::vector<std::uint8_t>& bytes, size_t at, std::uint32_t value) {
    for (int i = 0; i < 4; ++i) bytes[at + i] = static_cast<std::uint8_t>(value >> (24 - 8 * i));
}

TEST(PngDecoder, RefusesWhatIsNoPictureItCanSafelyRead) {
    const std::vector<std::uint8_t> banner = ReadFile(kBanner);
    ASSERT_GT(banner.size(), 100u);
    std::vector<std::uint8_t> tooWide = banner;
    PutBigEndian(tooWide, kWidthAt, kMaxPictureSide + 1);
    std::vector<std::uint8_t> huge = banner;
    PutBigEndian(huge, kWidthAt, 0x7FFFFFFF);
    PutBigEndian(huge, kWidthAt + 4, 0x7FFFFFFF);
    std::vector<std::uint8_t> zeroWidth = banner;
    PutBigEndian(zeroWidth, kWidthAt, 0);
    const std::vector<std::uint8_t> cut(banner.begin(), banner.begin() + banner.size() / 2);
    const std::vector<std::uint8_t> headerOnly(banner.begin(), banner.begin() + 33);
    std::vector<std::uint8_t> bmp = {'B', 'M'};
    bmp.resize(64);

    const struct {
        const char* name;
        const std::vector<std::uint8_t>& bytes;
    } cases[] = {
        {"wider than the limit", tooWide}, {"2^31 pixels square", huge}, {"no width", zeroWidth},
        {"cut in half", cut}, {"header only", headerOnly}, {"a BMP", bmp},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_FALSE(DecodePng(c.bytes.data(), c.bytes.size()));
    }
    EXPECT_FALSE(DecodePng(nullptr, 10));
    EXPECT_FALSE(DecodePng(banner.data(), 0));
}

}  // namespace
}  // namespace mirvatol
