// The skin's pictures, compiled into the program and found by resource number.
#pragma once

struct _cairo_surface;

namespace platform {

class Bitmap {
 public:
  Bitmap() = default;
  ~Bitmap() { Delete(); }
  Bitmap(const Bitmap&) = delete;
  Bitmap& operator=(const Bitmap&) = delete;
  Bitmap(Bitmap&& other) noexcept : surface_(other.surface_) { other.surface_ = nullptr; }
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
  _cairo_surface* surface() const { return surface_; }

 private:
  _cairo_surface* surface_ = nullptr;
};

}  // namespace platform
