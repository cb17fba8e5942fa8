/*
 * Turns a numbered picture in the running program into a GDI bitmap owned by a Bitmap object. Load
 * frees the old picture, FindPng points at the stored PNG bytes without copying them, and Decode
 * writes their pixels into a new bitmap. A failure at any of these steps leaves the object empty,
 * with a width and height of 0. Move assignment hands the handles over, and Delete frees them.
 */
#include "platform/bitmap.h"

#include <windows.h>

#include <wincodec.h>

#include "platform/win32/com_scope.h"
#include "platform/win32/unique_handle.h"

// The artwork is compiled in as RCDATA resources named by number (the PNG
// files of ui/res), decoded by WIC into 32-bit DIB sections with
// premultiplied alpha, as AlphaBlend wants them.
namespace platform {
namespace {

// `data` points into the loaded module, so it needs no freeing and must not be written to.
bool FindPng(int resourceId, const BYTE*& data, DWORD& size) {
  HMODULE module = ::GetModuleHandleW(nullptr);
  HRSRC found = ::FindResourceW(module, MAKEINTRESOURCEW(resourceId), MAKEINTRESOURCEW(10) /* RT_RCDATA */);
  if (found == nullptr) return false;
  HGLOBAL loaded = ::LoadResource(module, found);
  if (loaded == nullptr) return false;
  data = static_cast<const BYTE*>(::LockResource(loaded));
  size = ::SizeofResource(module, found);
  return data != nullptr && size > 0;
}

HBITMAP Decode(const BYTE* data, DWORD size) {
  // Declared ahead of the COM pointers so that it is destroyed after them.
  ComScope com;
  if (!com.ok()) return nullptr;
  ComPtr<IWICImagingFactory> factory;
  ComPtr<IWICStream> stream;
  ComPtr<IWICBitmapDecoder> decoder;
  ComPtr<IWICBitmapFrameDecode> frame;
  ComPtr<IWICBitmapSource> converted;
  // Each step needs an object made by an earlier one, and || stops at the first failure.
  if (FAILED(::CoCreateInstance(CLSID_WICImagingFactory, nullptr, CLSCTX_INPROC_SERVER, IID_IWICImagingFactory,
                                factory.OutVoid())) ||
      FAILED(factory->CreateStream(stream.Out())) ||
      FAILED(stream->InitializeFromMemory(const_cast<BYTE*>(data), size)) ||
      FAILED(factory->CreateDecoderFromStream(stream.get(), nullptr, WICDecodeMetadataCacheOnDemand,
                                              decoder.Out())) ||
      FAILED(decoder->GetFrame(0, frame.Out())) ||
      FAILED(::WICConvertBitmapSource(GUID_WICPixelFormat32bppPBGRA, frame.get(), converted.Out()))) {
    return nullptr;
  }
  UINT width = 0;
  UINT height = 0;
  if (FAILED(converted->GetSize(&width, &height)) || width == 0 || height == 0) return nullptr;
  BITMAPINFO info{};
  info.bmiHeader.biSize = sizeof info.bmiHeader;
  info.bmiHeader.biWidth = static_cast<LONG>(width);
  info.bmiHeader.biHeight = -static_cast<LONG>(height);  // top-down, as WIC writes rows
  info.bmiHeader.biPlanes = 1;
  info.bmiHeader.biBitCount = 32;
  info.bmiHeader.biCompression = BI_RGB;
  void* bits = nullptr;
  HBITMAP bitmap = ::CreateDIBSection(nullptr, &info, DIB_RGB_COLORS, &bits, nullptr, 0);
  if (bitmap == nullptr) return nullptr;
  // Four bytes a pixel keep rows DWORD-aligned without padding: a 10 by 5 picture has a stride of
  // 40 and takes 200 bytes.
  if (FAILED(converted->CopyPixels(nullptr, width * 4, width * height * 4, static_cast<BYTE*>(bits)))) {
    ::DeleteObject(bitmap);
    return nullptr;
  }
  return bitmap;
}

BITMAP Info(HBITMAP bitmap) {
  BITMAP info{};
  ::GetObjectW(bitmap, sizeof info, &info);
  return info;
}

}  // namespace

Bitmap& Bitmap::operator=(Bitmap&& other) noexcept {
  // Without this test, moving an object to itself would delete its own bitmaps.
  if (this != &other) {
    Delete();
    surface_ = other.surface_;
    doubled_ = other.doubled_;
    // The source must forget its handles, or both objects would delete them.
    other.surface_ = nullptr;
    other.doubled_ = nullptr;
  }
  return *this;
}

bool Bitmap::Load(int resourceId) {
  Delete();
  const BYTE* data = nullptr;
  DWORD size = 0;
  if (!FindPng(resourceId, data, size)) return false;
  surface_ = Decode(data, size);
  return surface_ != nullptr;
}

void Bitmap::Delete() {
  // The resources carry the 1x pictures only: doubled_ stays null here.
  if (surface_ != nullptr) ::DeleteObject(surface_);
  if (doubled_ != nullptr) ::DeleteObject(doubled_);
  surface_ = nullptr;
  doubled_ = nullptr;
}

int Bitmap::width() const { return surface_ ? Info(surface_).bmWidth : 0; }

int Bitmap::height() const { return surface_ ? Info(surface_).bmHeight : 0; }

}  // namespace platform
