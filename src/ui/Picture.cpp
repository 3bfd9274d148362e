#include "ui/Picture.h"

#include <windows.h>
#include <objbase.h>
#include <wincodec.h>

#include <vector>

namespace mirvatol {

namespace {

// Owns one reference to a COM object.
template <class Interface>
class ComRef {
public:
    ComRef() = default;
    ~ComRef() {
        if (object_) object_->Release();
    }
    ComRef(const ComRef&) = delete;
    ComRef& operator=(const ComRef&) = delete;
    Interface* get() const { return object_; }
    Interface* operator->() const { return object_; }
    Interface** out() { return &object_; }
    explicit operator bool() const { return object_ != nullptr; }

private:
    Interface* object_ = nullptr;
};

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

// Decodes the PNG resource with the Windows Imaging Component into 32-bit
// pixels, top row first. Empty when anything is missing.
std::vector<BYTE> DecodePng(int resource, UINT& width, UINT& height) {
    std::vector<BYTE> pixels;
    const BYTE* bytes = nullptr;
    DWORD size = 0;
    if (!ResourceBytes(resource, bytes, size)) return pixels;

    ComRef<IWICImagingFactory> factory;
    ComRef<IWICStream> stream;
    ComRef<IWICBitmapDecoder> decoder;
    ComRef<IWICBitmapFrameDecode> frame;
    ComRef<IWICFormatConverter> converter;
    if (FAILED(CoCreateInstance(CLSID_WICImagingFactory, nullptr, CLSCTX_INPROC_SERVER,
                                IID_IWICImagingFactory, reinterpret_cast<void**>(factory.out()))) ||
        FAILED(factory->CreateStream(stream.out())) ||
        FAILED(stream->InitializeFromMemory(const_cast<BYTE*>(bytes), size)) ||
        FAILED(factory->CreateDecoderFromStream(stream.get(), nullptr, WICDecodeMetadataCacheOnLoad,
                                                decoder.out())) ||
        FAILED(decoder->GetFrame(0, frame.out())) || FAILED(frame->GetSize(&width, &height)) ||
        FAILED(factory->CreateFormatConverter(converter.out())) ||
        FAILED(converter->Initialize(frame.get(), GUID_WICPixelFormat32bppBGR,
                                     WICBitmapDitherTypeNone, nullptr, 0.0,
                                     WICBitmapPaletteTypeCustom))) {
        return pixels;
    }
    const UINT stride = width * 4;
    pixels.resize(static_cast<size_t>(stride) * height);
    if (FAILED(converter->CopyPixels(nullptr, stride, static_cast<UINT>(pixels.size()),
                                     pixels.data()))) {
        pixels.clear();
    }
    return pixels;
}

// Draws the PNG resource from the top-left corner at dpi / 96 of its size.
void DrawPng(HDC dc, int resource, int dpi) {
    const ComApartment com;
    UINT width = 0;
    UINT height = 0;
    const std::vector<BYTE> pixels = DecodePng(resource, width, height);
    if (pixels.empty()) return;

    BITMAPINFO info{};
    info.bmiHeader.biSize = sizeof info.bmiHeader;
    info.bmiHeader.biWidth = static_cast<LONG>(width);
    info.bmiHeader.biHeight = -static_cast<LONG>(height);  // top row first
    info.bmiHeader.biPlanes = 1;
    info.bmiHeader.biBitCount = 32;
    info.bmiHeader.biCompression = BI_RGB;
    const int scaledWidth = MulDiv(static_cast<int>(width), dpi, 96);
    const int scaledHeight = MulDiv(static_cast<int>(height), dpi, 96);
    // Above 96 DPI the picture is enlarged by averaging, not by repeating pixels.
    SetStretchBltMode(dc, HALFTONE);
    SetBrushOrgEx(dc, 0, 0, nullptr);
    StretchDIBits(dc, 0, 0, scaledWidth, scaledHeight, 0, 0, static_cast<int>(width),
                  static_cast<int>(height), pixels.data(), &info, DIB_RGB_COLORS, SRCCOPY);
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
    DrawPng(dc.get(), resource, dpi);
    return bitmap;
}

}  // namespace mirvatol
