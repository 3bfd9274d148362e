#include "ui/Picture.h"

#include <windows.h>
#include <objbase.h>
#include <objidl.h>

#include <gdiplus.h>

namespace mirvatol {

namespace {

namespace gdi = Gdiplus::DllExports;

// One GDI+ session; everything drawn with it is gone before it ends.
class GdiplusSession {
public:
    GdiplusSession() {
        Gdiplus::GdiplusStartupInput input;
        if (Gdiplus::GdiplusStartup(&token_, &input, nullptr) != Gdiplus::Ok) token_ = 0;
    }
    ~GdiplusSession() {
        if (token_) Gdiplus::GdiplusShutdown(token_);
    }
    GdiplusSession(const GdiplusSession&) = delete;
    GdiplusSession& operator=(const GdiplusSession&) = delete;
    bool started() const { return token_ != 0; }

private:
    ULONG_PTR token_ = 0;
};

// A stream over a copy of a resource's bytes.
class ResourceStream {
public:
    explicit ResourceStream(int resource) {
        const HMODULE module = GetModuleHandleW(nullptr);
        const HRSRC found = FindResourceW(module, MAKEINTRESOURCEW(resource), RT_RCDATA);
        if (!found) return;
        const HGLOBAL loaded = LoadResource(module, found);
        const void* bytes = loaded ? LockResource(loaded) : nullptr;
        const DWORD size = SizeofResource(module, found);
        if (!bytes || size == 0) return;
        const HGLOBAL copy = GlobalAlloc(GMEM_MOVEABLE, size);
        if (!copy) return;
        if (void* target = GlobalLock(copy)) {
            CopyMemory(target, bytes, size);
            GlobalUnlock(copy);
            // The stream frees the copy when it is released.
            if (CreateStreamOnHGlobal(copy, TRUE, &stream_) == S_OK) return;
        }
        stream_ = nullptr;
        GlobalFree(copy);
    }
    ~ResourceStream() {
        if (stream_) stream_->Release();
    }
    ResourceStream(const ResourceStream&) = delete;
    ResourceStream& operator=(const ResourceStream&) = delete;
    IStream* get() const { return stream_; }

private:
    IStream* stream_ = nullptr;
};

class GdiplusImage {
public:
    explicit GdiplusImage(IStream* stream) {
        Gdiplus::GpBitmap* bitmap = nullptr;
        if (stream && gdi::GdipCreateBitmapFromStream(stream, &bitmap) == Gdiplus::Ok) image_ = bitmap;
    }
    ~GdiplusImage() {
        if (image_) gdi::GdipDisposeImage(image_);
    }
    GdiplusImage(const GdiplusImage&) = delete;
    GdiplusImage& operator=(const GdiplusImage&) = delete;
    Gdiplus::GpImage* get() const { return image_; }

private:
    Gdiplus::GpImage* image_ = nullptr;
};

class GdiplusGraphics {
public:
    explicit GdiplusGraphics(HDC dc) {
        if (gdi::GdipCreateFromHDC(dc, &graphics_) != Gdiplus::Ok) graphics_ = nullptr;
    }
    ~GdiplusGraphics() {
        if (graphics_) gdi::GdipDeleteGraphics(graphics_);
    }
    GdiplusGraphics(const GdiplusGraphics&) = delete;
    GdiplusGraphics& operator=(const GdiplusGraphics&) = delete;
    Gdiplus::GpGraphics* get() const { return graphics_; }

private:
    Gdiplus::GpGraphics* graphics_ = nullptr;
};

void DrawPng(HDC dc, int resource, int dpi) {
    const GdiplusSession session;
    if (!session.started()) return;
    const ResourceStream stream(resource);
    const GdiplusImage image(stream.get());
    if (!image.get()) return;
    UINT width = 0;
    UINT height = 0;
    gdi::GdipGetImageWidth(image.get(), &width);
    gdi::GdipGetImageHeight(image.get(), &height);
    const GdiplusGraphics graphics(dc);
    if (!graphics.get()) return;
    const int scaledWidth = MulDiv(static_cast<int>(width), dpi, 96);
    const int scaledHeight = MulDiv(static_cast<int>(height), dpi, 96);
    if (scaledWidth != static_cast<int>(width)) {
        gdi::GdipSetInterpolationMode(graphics.get(), Gdiplus::InterpolationModeHighQualityBicubic);
        gdi::GdipSetPixelOffsetMode(graphics.get(), Gdiplus::PixelOffsetModeHalf);
    }
    gdi::GdipDrawImageRectI(graphics.get(), image.get(), 0, 0, scaledWidth, scaledHeight);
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
