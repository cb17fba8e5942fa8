// CMyPicture: shows the left part of its bitmap, as wide as a fraction of the
// control, over black. UI thread: the owner sets m_fraction and then
// invalidates the control.
#pragma once

#include "platform/bitmap.h"
#include "platform/window.h"

class CMyPicture : public platform::ControlHandler {
 public:
  CMyPicture() = default;
  ~CMyPicture() override;
  CMyPicture(const CMyPicture&) = delete;
  CMyPicture& operator=(const CMyPicture&) = delete;

  void Attach(platform::Control* control);
  platform::Control* control() const { return m_control; }

  void DrawItem(platform::DrawContext& context, const platform::Rect& item);
  void OnDraw(platform::DrawContext& context, const platform::Rect& item) override {
    DrawItem(context, item);
  }

  platform::Bitmap m_bitmap;
  float m_fraction = 0.0f;

 private:
  platform::Control* m_control = nullptr;
};
