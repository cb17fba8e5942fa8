// The skin's pictures, compiled into the program and found by resource number.
#pragma once

// The picture as the back end's drawing code holds it: a cairo image surface,
// or on Windows a 32-bit DIB section with premultiplied alpha.
#ifdef _WIN32
struct HBITMAP__;
#else
struct _cairo_surface;
#endif

namespace platform {

#ifdef _WIN32
using NativeBitmap = HBITMAP__*;
#else
using NativeBitmap = _cairo_surface*;
#endif

class Bitmap {
 public:
  Bitmap() = default;
  ~Bitmap() { Delete(); }
  Bitmap(const Bitmap&) = delete;
  Bitmap& operator=(const Bitmap&) = delete;
  Bitmap(Bitmap&& other) noexcept : surface_(other.surface_), doubled_(other.doubled_) {
    other.surface_ = nullptr;
    other.doubled_ = nullptr;
  }
  Bitmap& operator=(Bitmap&& other) noexcept;

  // Replaces the picture with resource `resourceId` (ui/res/NUMBER.png). False,
  // and empty, when there is no such picture.
  bool Load(int resourceId);
  // Releases the picture; an empty bitmap stays empty.
  void Delete();

  bool empty() const { return surface_ == nullptr; }
  int width() const;
  int height() const;
  // For the drawing code of the platform layer.
  NativeBitmap surface() const { return surface_; }
  // The same picture at twice the resolution, drawn on screens scaled by 2
  // instead of doubling the pixels of surface(); null when the artwork has
  // none. Its size in drawing units is that of surface().
  NativeBitmap doubled() const { return doubled_; }

 private:
  NativeBitmap surface_ = nullptr;
  NativeBitmap doubled_ = nullptr;
};

}  // namespace platform
