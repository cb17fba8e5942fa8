#include "platform/draw_context.h"

#include <cairo.h>

namespace platform {
namespace {

// The picture that fits the screen: on one scaled by 2 or more (GDK_SCALE=2
// gives the window's surface a device scale of 2), the 2x artwork where there
// is one, so that its pixels land one for one on the screen's.
cairo_surface_t* SourceFor(cairo_t* target, const Bitmap& bitmap) {
  double scaleX = 1;
  double scaleY = 1;
  cairo_surface_get_device_scale(cairo_get_target(target), &scaleX, &scaleY);
  if (scaleX >= 2 && scaleY >= 2 && bitmap.doubled() != nullptr) return bitmap.doubled();
  return bitmap.surface();
}

}  // namespace

bool DrawContext::Blit(const Bitmap& bitmap, const Rect& target, int sourceX, int sourceY) {
  if (bitmap.empty()) return false;
  cairo_save(target_);
  cairo_rectangle(target_, target.x, target.y, target.width, target.height);
  cairo_clip(target_);
  cairo_set_source_surface(target_, SourceFor(target_, bitmap), target.x - sourceX, target.y - sourceY);
  // Where there is no 2x picture for a scaled screen, its pixels are doubled,
  // not smoothed: the skin stays crisp instead of blurring.
  cairo_pattern_set_filter(cairo_get_source(target_), CAIRO_FILTER_NEAREST);
  cairo_paint(target_);
  cairo_restore(target_);
  return true;
}

bool DrawContext::StretchBlit(const Bitmap& bitmap, const Rect& target) {
  if (bitmap.empty() || bitmap.width() <= 0 || bitmap.height() <= 0) return false;
  const bool oneToOne = bitmap.width() == target.width && bitmap.height() == target.height;
  cairo_save(target_);
  cairo_rectangle(target_, target.x, target.y, target.width, target.height);
  cairo_clip(target_);
  cairo_translate(target_, target.x, target.y);
  cairo_scale(target_, static_cast<double>(target.width) / bitmap.width(),
              static_cast<double>(target.height) / bitmap.height());
  cairo_set_source_surface(target_, SourceFor(target_, bitmap), 0, 0);
  cairo_pattern_set_filter(cairo_get_source(target_),
                           oneToOne ? CAIRO_FILTER_NEAREST : CAIRO_FILTER_GOOD);
  cairo_paint(target_);
  cairo_restore(target_);
  return true;
}

void DrawContext::FillBlack(const Rect& target) {
  cairo_save(target_);
  cairo_set_operator(target_, CAIRO_OPERATOR_SOURCE);
  cairo_set_source_rgb(target_, 0, 0, 0);
  cairo_rectangle(target_, target.x, target.y, target.width, target.height);
  cairo_fill(target_);
  cairo_restore(target_);
}

Canvas::Canvas(int width, int height)
    : surface_(cairo_image_surface_create(CAIRO_FORMAT_ARGB32, width, height)),
      target_(cairo_create(surface_)),
      context_(std::make_unique<DrawContext>(target_)) {}

Canvas::~Canvas() {
  context_.reset();
  cairo_destroy(target_);
  cairo_surface_destroy(surface_);
}

std::uint32_t Canvas::Pixel(int x, int y) {
  cairo_surface_flush(surface_);
  const unsigned char* data = cairo_image_surface_get_data(surface_);
  const int stride = cairo_image_surface_get_stride(surface_);
  return *reinterpret_cast<const std::uint32_t*>(data + y * stride + x * 4);
}

}  // namespace platform
