// CMyButton: a push button drawn from three bitmaps, for its normal, hover and
// pressed looks. UI thread.
#pragma once

#include "platform/bitmap.h"
#include "platform/window.h"

class CMyButton : public platform::ControlHandler {
 public:
  enum State { kNormal = 0, kHover = 1, kPressed = 2 };

  CMyButton() = default;
  ~CMyButton() override;
  CMyButton(const CMyButton&) = delete;
  CMyButton& operator=(const CMyButton&) = delete;

  // Binds the button to its control (null unbinds); the control then routes
  // its painting and mouse input here.
  void Attach(platform::Control* control);
  platform::Control* control() const { return m_control; }

  // Replaces the three looks by the bitmaps of these resource numbers (their
  // low 16 bits); one that fails to load stays empty. Does not repaint.
  bool SetBitmaps(unsigned normalId, unsigned hoverId, unsigned pressedId);

  void DrawItem(platform::DrawContext& context, const platform::Rect& item);

  // The platform's own handling of each message has run before these.
  void OnMouseMove(unsigned flags, platform::Point point) override;
  void OnLButtonDown(unsigned flags, platform::Point point) override;
  void OnLButtonUp(unsigned flags, platform::Point point) override;
  long OnMouseLeave(unsigned long wParam, long lParam);

  void OnDraw(platform::DrawContext& context, const platform::Rect& item) override {
    DrawItem(context, item);
  }
  void OnMouseLeave() override { OnMouseLeave(0, 0); }

  int m_state = kNormal;
  platform::Bitmap m_bmpNormal;
  platform::Bitmap m_bmpHover;
  platform::Bitmap m_bmpPressed;

 private:
  bool IsOverAndActive(platform::Point point) const;
  void SetState(int state);

  platform::Control* m_control = nullptr;
};
