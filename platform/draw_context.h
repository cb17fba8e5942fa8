// Painting of the skin: bitmap copies and black fills, in the coordinates of
// the control or window being painted. UI thread only.
#pragma once

#include <cstdint>
#include <memory>

#include "platform/bitmap.h"
#include "platform/geometry.h"

// What the back end paints through: a cairo context, or on Windows a device context.
#ifdef _WIN32
struct HDC__;
#else
struct _cairo;
#endif

namespace platform {

#ifdef _WIN32
using NativeDrawTarget = HDC__*;
#else
using NativeDrawTarget = _cairo*;
#endif

class DrawContext {
 public:
  // Paints through `target`, which the caller keeps alive.
  explicit DrawContext(NativeDrawTarget target) : target_(target) {}
  DrawContext(const DrawContext&) = delete;
  DrawContext& operator=(const DrawContext&) = delete;

  // Copies the part of `bitmap` at (sourceX, sourceY) to `target`, pixel for
  // pixel; where the bitmap ends, nothing is drawn. False, and nothing drawn,
  // for an empty bitmap.
  bool Blit(const Bitmap& bitmap, const Rect& target, int sourceX = 0, int sourceY = 0);
  // Scales the whole bitmap onto `target`. False for an empty bitmap.
  bool StretchBlit(const Bitmap& bitmap, const Rect& target);
  void FillBlack(const Rect& target);

 private:
  NativeDrawTarget target_;
};

// An off-screen picture to paint into: what the headless back end and the
// tests use to see what a control draws.
class Canvas {
 public:
  Canvas(int width, int height);
  ~Canvas();
  Canvas(const Canvas&) = delete;
  Canvas& operator=(const Canvas&) = delete;

  DrawContext& context() { return *context_; }
  // 0xAARRGGBB of the pixel at (x, y), alpha premultiplied.
  std::uint32_t Pixel(int x, int y);

 private:
  NativeBitmap surface_;
  NativeDrawTarget target_;
  std::unique_ptr<DrawContext> context_;
};

}  // namespace platform
