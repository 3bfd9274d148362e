#include "ui/Picture.h"

#include <windows.h>

#include <cstdint>
#include <optional>
#include <vector>

#include "ui/PngDecoder.h"

namespace mirvatol {

namespace {

// The bytes of an RCDATA resource; they live as long as the program.
bool ResourceBytes(int resource, const BYTE*& bytes, DWORD& size) {
    const HMODULE module = GetModuleHandleW(nullptr);
    const HRSRC found = FindResourceW(module, MAKEINTRESOURCEW(resource), RT_RCDATA);
    if (!found) return false;
    const HGLOBAL loaded = LoadResource(module, found);
    bytes = loaded ? static_cast<const BYTE*>(LockResource(loaded)) : nullptr;
    size = SizeofResource(module, found);
    return bytes && size > 0;
}

// The picture laid over the background colour, as the 32-bit BGR pixels a
// device-independent bitmap holds.
std::vector<BYTE> OverBackground(const RgbaImage& image, COLORREF background) {
    const unsigned backRed = GetRValue(background);
    const unsigned backGreen = GetGValue(background);
    const unsigned backBlue = GetBValue(background);
    const auto blend = [](unsigned value, unsigned back, unsigned alpha) {
        return static_cast<BYTE>((value * alpha + back * (255 - alpha) + 127) / 255);
    };
    std::vector<BYTE> pixels(image.pixels.size());
    for (std::size_t at = 0; at + 3 < image.pixels.size(); at += 4) {
        const unsigned alpha = image.pixels[at + 3];
        pixels[at] = blend(image.pixels[at + 2], backBlue, alpha);
        pixels[at + 1] = blend(image.pixels[at + 1], backGreen, alpha);
        pixels[at + 2] = blend(image.pixels[at], backRed, alpha);
        pixels[at + 3] = 0;
    }
    return pixels;
}

// Draws the PNG resource from the top-left corner at dpi / 96 of its size.
void DrawPng(HDC dc, int resource, int dpi, COLORREF background) {
    const BYTE* bytes = nullptr;
    DWORD size = 0;
    if (!ResourceBytes(resource, bytes, size)) return;
    const std::optional<RgbaImage> image = DecodePng(bytes, size);
    if (!image) return;
    const std::vector<BYTE> pixels = OverBackground(*image, background);

    BITMAPINFO info{};
    info.bmiHeader.biSize = sizeof info.bmiHeader;
    info.bmiHeader.biWidth = image->width;
    info.bmiHeader.biHeight = -image->height;  // top row first
    info.bmiHeader.biPlanes = 1;
    info.bmiHeader.biBitCount = 32;
    info.bmiHeader.biCompression = BI_RGB;
    const int scaledWidth = MulDiv(image->width, dpi, 96);
    const int scaledHeight = MulDiv(image->height, dpi, 96);
    // Above 96 DPI the picture is enlarged by averaging, not by repeating pixels.
    SetStretchBltMode(dc, HALFTONE);
    SetBrushOrgEx(dc, 0, 0, nullptr);
    StretchDIBits(dc, 0, 0, scaledWidth, scaledHeight, 0, 0, image->width, image->height,
                  pixels.data(), &info, DIB_RGB_COLORS, SRCCOPY);
}

}  // namespace

UniqueBitmap RenderPicture(int resource, int width, int height, int dpi) {
    const ScreenDc screen;
    UniqueBitmap bitmap(CreateCompatibleBitmap(screen.get(), width, height));
    const UniqueMemoryDc dc(CreateCompatibleDC(screen.get()));
    if (!bitmap || !dc) return bitmap;
    const Selection selected(dc.get(), bitmap.get());
    const RECT area{0, 0, width, height};
    FillRect(dc.get(), &area, GetSysColorBrush(COLOR_BTNFACE));
    DrawPng(dc.get(), resource, dpi, GetSysColor(COLOR_BTNFACE));
    return bitmap;
}

}  // namespace mirvatol
