#include "platform/bitmap.h"

#include <cairo.h>
#include <gio/gio.h>

#include <cstring>
#include <string>

#include "platform/skin_resources.h"

namespace platform {
namespace {

struct PngReader {
  const unsigned char* data;
  std::size_t size;
  std::size_t offset;
};

cairo_status_t ReadPng(void* closure, unsigned char* out, unsigned int length) {
  auto* reader = static_cast<PngReader*>(closure);
  if (reader->size - reader->offset < length) return CAIRO_STATUS_READ_ERROR;
  std::memcpy(out, reader->data + reader->offset, length);
  reader->offset += length;
  return CAIRO_STATUS_SUCCESS;
}

}  // namespace

Bitmap& Bitmap::operator=(Bitmap&& other) noexcept {
  if (this != &other) {
    Delete();
    surface_ = other.surface_;
    other.surface_ = nullptr;
  }
  return *this;
}

bool Bitmap::Load(int resourceId) {
  Delete();
  const std::string path = SkinResourcePath(resourceId);
  GBytes* bytes = g_resources_lookup_data(path.c_str(), G_RESOURCE_LOOKUP_FLAGS_NONE, nullptr);
  if (bytes == nullptr) return false;
  gsize size = 0;
  PngReader reader{static_cast<const unsigned char*>(g_bytes_get_data(bytes, &size)), size, 0};
  cairo_surface_t* surface = cairo_image_surface_create_from_png_stream(&ReadPng, &reader);
  g_bytes_unref(bytes);
  if (cairo_surface_status(surface) != CAIRO_STATUS_SUCCESS) {
    cairo_surface_destroy(surface);
    return false;
  }
  surface_ = surface;
  return true;
}

void Bitmap::Delete() {
  if (surface_ != nullptr) cairo_surface_destroy(surface_);
  surface_ = nullptr;
}

int Bitmap::width() const { return surface_ ? cairo_image_surface_get_width(surface_) : 0; }

int Bitmap::height() const { return surface_ ? cairo_image_surface_get_height(surface_) : 0; }

}  // namespace platform
