/*
 * Draws 32-bit pictures through GDI. DrawContext blends bitmaps onto a target device context or
 * fills part of it with black, and Canvas owns an off-screen context whose pixels can be read
 * back. Sources are selected into a short-lived memory context, since GDI copies between device
 * contexts.
 */
#include "platform/draw_context.h"

#include <windows.h>

#include <algorithm>

namespace platform {
namespace {

// A memory device context with `bitmap` selected, for the copies below.
class SourceDc {
 public:
  explicit SourceDc(HBITMAP bitmap) : dc_(::CreateCompatibleDC(nullptr)) {
    if (dc_ != nullptr) old_ = ::SelectObject(dc_, bitmap);
  }
  // A bitmap can be selected into one context at a time, so the old one goes back before the
  // context is deleted.
  ~SourceDc() {
    if (dc_ == nullptr) return;
    ::SelectObject(dc_, old_);
    ::DeleteDC(dc_);
  }
  SourceDc(const SourceDc&) = delete;
  SourceDc& operator=(const SourceDc&) = delete;
  HDC get() const { return dc_; }

 private:
  HDC dc_;
  HGDIOBJ old_ = nullptr;
};

// Colour bytes must already be multiplied by their alpha; 255 adds no further fading.
const BLENDFUNCTION kPremultiplied = {AC_SRC_OVER, 0, 255, AC_SRC_ALPHA};

// A 32-bit top-down DIB section of the size, and where its pixels are.
HBITMAP MakeDib(int width, int height, void** bits) {
  BITMAPINFO info{};
  info.bmiHeader.biSize = sizeof info.bmiHeader;
  info.bmiHeader.biWidth = width;
  // A negative height puts the top row first in memory.
  info.bmiHeader.biHeight = -height;
  info.bmiHeader.biPlanes = 1;
  info.bmiHeader.biBitCount = 32;
  info.bmiHeader.biCompression = BI_RGB;
  return ::CreateDIBSection(nullptr, &info, DIB_RGB_COLORS, bits, nullptr, 0);
}

}  // namespace

bool DrawContext::Blit(const Bitmap& bitmap, const Rect& target, int sourceX, int sourceY) {
  if (bitmap.empty()) return false;
  // Clips to what the bitmap has left: 64 pixels wide from sourceX 40 leaves 24, even for a target
  // of 100. Nothing left counts as success.
  const int width = std::min(target.width, bitmap.width() - sourceX);
  const int height = std::min(target.height, bitmap.height() - sourceY);
  if (width <= 0 || height <= 0) return true;
  SourceDc source(bitmap.surface());
  ::AlphaBlend(target_, target.x, target.y, width, height, source.get(), sourceX, sourceY, width, height,
               kPremultiplied);
  return true;
}

bool DrawContext::StretchBlit(const Bitmap& bitmap, const Rect& target) {
  if (bitmap.empty() || bitmap.width() <= 0 || bitmap.height() <= 0) return false;
  SourceDc source(bitmap.surface());
  ::SetStretchBltMode(target_, HALFTONE);
  ::AlphaBlend(target_, target.x, target.y, target.width, target.height, source.get(), 0, 0, bitmap.width(),
               bitmap.height(), kPremultiplied);
  return true;
}

// Copied from one opaque black pixel: GDI's own fills leave the alpha byte of
// a 32-bit picture at 0, and black must stay opaque.
void DrawContext::FillBlack(const Rect& target) {
  static HBITMAP black = [] {
    void* bits = nullptr;
    HBITMAP pixel = MakeDib(1, 1, &bits);
    if (pixel != nullptr) *static_cast<DWORD*>(bits) = 0xFF000000u;
    return pixel;
  }();
  SourceDc source(black);
  ::StretchBlt(target_, target.x, target.y, target.width, target.height, source.get(), 0, 0, 1, 1, SRCCOPY);
}

Canvas::Canvas(int width, int height) : surface_(nullptr), target_(::CreateCompatibleDC(nullptr)) {
  void* bits = nullptr;
  surface_ = MakeDib(width, height, &bits);
  if (surface_ != nullptr) {
    // Zero is fully transparent, so a new canvas shows nothing until drawn on.
    std::fill_n(static_cast<DWORD*>(bits), static_cast<std::size_t>(width) * height, 0u);
    ::SelectObject(target_, surface_);
  }
  context_ = std::make_unique<DrawContext>(target_);
}

Canvas::~Canvas() {
  // The context drawing on target_ goes first. A bitmap still selected in a device context cannot
  // be deleted, so the surface goes last.
  context_.reset();
  ::DeleteDC(target_);
  if (surface_ != nullptr) ::DeleteObject(surface_);
}

// GDI may batch its drawing, so the flush comes before the memory is read. x and y must lie inside
// the canvas.
std::uint32_t Canvas::Pixel(int x, int y) {
  ::GdiFlush();
  DIBSECTION dib{};
  if (surface_ == nullptr || ::GetObjectW(surface_, sizeof dib, &dib) == 0) return 0;
  const auto* row = static_cast<const std::uint8_t*>(dib.dsBm.bmBits) + y * dib.dsBm.bmWidthBytes;
  return reinterpret_cast<const std::uint32_t*>(row)[x];
}

}  // namespace platform
