/*
 * Decodes skin pictures from PNGs in the program's GResources into cairo surfaces, with a second
 * surface of twice the size where a fitting one exists. Load fills both pointers and Delete
 * releases them; Load and move assignment run Delete first, so replacing a picture leaks nothing.
 * The doubled surface is kept only beside a normal one.
 */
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

// cairo calls this again and again for successive pieces, and the offset carries the position
// between calls. The offset never passes the size, so the subtraction cannot wrap: with 10 bytes
// left, a request for 20 fails and copies nothing.
cairo_status_t ReadPng(void* closure, unsigned char* out, unsigned int length) {
  auto* reader = static_cast<PngReader*>(closure);
  if (reader->size - reader->offset < length) return CAIRO_STATUS_READ_ERROR;
  std::memcpy(out, reader->data + reader->offset, length);
  reader->offset += length;
  return CAIRO_STATUS_SUCCESS;
}

// The picture at GResource `path`; null when there is none or it is no PNG.
cairo_surface_t* LoadPng(const std::string& path) {
  GBytes* bytes = g_resources_lookup_data(path.c_str(), G_RESOURCE_LOOKUP_FLAGS_NONE, nullptr);
  if (bytes == nullptr) return nullptr;
  gsize size = 0;
  // Braced initialisers run left to right, so g_bytes_get_data has stored the length before `size`
  // is read.
  PngReader reader{static_cast<const unsigned char*>(g_bytes_get_data(bytes, &size)), size, 0};
  cairo_surface_t* surface = cairo_image_surface_create_from_png_stream(&ReadPng, &reader);
  g_bytes_unref(bytes);
  // cairo reports failure with a surface in an error state, not with null, so the status has to be
  // asked.
  if (cairo_surface_status(surface) != CAIRO_STATUS_SUCCESS) {
    cairo_surface_destroy(surface);
    return nullptr;
  }
  return surface;
}

}  // namespace

Bitmap& Bitmap::operator=(Bitmap&& other) noexcept {
  if (this != &other) {
    Delete();
    surface_ = other.surface_;
    doubled_ = other.doubled_;
    // Ownership moves with the pointers; left set, both objects would release the same surfaces.
    other.surface_ = nullptr;
    other.doubled_ = nullptr;
  }
  return *this;
}

bool Bitmap::Load(int resourceId) {
  Delete();
  surface_ = LoadPng(SkinResourcePath(resourceId));
  if (surface_ == nullptr) return false;
  // Only a picture of exactly twice the size stands in for this one: cairo
  // then draws it in the same place at the screen's own resolution.
  doubled_ = LoadPng(DoubleSkinResourcePath(resourceId));
  // A 24x16 picture accepts a 48x32 double; a 48x30 one is dropped and the load still succeeds.
  // width() and height() read surface_, which must therefore be set first.
  if (doubled_ != nullptr && (cairo_image_surface_get_width(doubled_) != 2 * width() ||
                              cairo_image_surface_get_height(doubled_) != 2 * height())) {
    cairo_surface_destroy(doubled_);
    doubled_ = nullptr;
  }
  if (doubled_ != nullptr) cairo_surface_set_device_scale(doubled_, 2, 2);
  return true;
}

void Bitmap::Delete() {
  if (surface_ != nullptr) cairo_surface_destroy(surface_);
  if (doubled_ != nullptr) cairo_surface_destroy(doubled_);
  surface_ = nullptr;
  doubled_ = nullptr;
}

int Bitmap::width() const { return surface_ ? cairo_image_surface_get_width(surface_) : 0; }

int Bitmap::height() const { return surface_ ? cairo_image_surface_get_height(surface_) : 0; }

}  // namespace platform
