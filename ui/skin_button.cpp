/*
 * Turns a control's mouse messages into one of three looks. The mouse handlers choose the state,
 * SetState stores it and invalidates the control, and DrawItem picks the bitmap from it at the
 * next paint. Without an attached control, presses and hovers change nothing.
 */
#include "ui/skin_button.h"

CMyButton::~CMyButton() {
  Attach(nullptr);
}

void CMyButton::Attach(platform::Control* control) {
  // The old control is unhooked first, so it stops calling this object; the destructor relies on
  // this by attaching null.
  if (m_control != nullptr) m_control->SetHandler(nullptr);
  m_control = control;
  if (m_control != nullptr) m_control->SetHandler(this);
}

bool CMyButton::SetBitmaps(unsigned normalId, unsigned hoverId, unsigned pressedId) {
  m_bmpNormal.Load(static_cast<int>(normalId & 0xFFFF));
  m_bmpHover.Load(static_cast<int>(hoverId & 0xFFFF));
  m_bmpPressed.Load(static_cast<int>(pressedId & 0xFFFF));
  return true;
}

void CMyButton::DrawItem(platform::DrawContext& context, const platform::Rect& item) {
  const platform::Bitmap& look =
      m_state == kPressed ? m_bmpPressed : m_state == kHover ? m_bmpHover : m_bmpNormal;
  // Not stretched: a rectangle wider than the bitmap shows it at its top-left.
  context.Blit(look, item);
}

bool CMyButton::IsOverAndActive(platform::Point point) const {
  // The null test comes first, so after a true result callers may use m_control unchecked.
  return m_control != nullptr && m_control->IsPointOver(point) && m_control->IsOwnerActive();
}

void CMyButton::SetState(int state) {
  m_state = state;
  if (m_control != nullptr) m_control->Invalidate(true);
}

void CMyButton::OnMouseMove(unsigned flags, platform::Point point) {
  // A drag that started elsewhere does not light the button up.
  if ((flags & platform::kMouseLeft) != 0 && m_state == kNormal) return;
  if (IsOverAndActive(point)) {
    // Already lit: returning here avoids a repaint on every move.
    if (m_state == kHover) return;
    SetState(kHover);
    // Requested on entering hover, so that OnMouseLeave can restore the normal look.
    m_control->TrackMouseLeave();
    return;
  }
  if (m_state != kNormal) SetState(kNormal);
}

long CMyButton::OnMouseLeave(unsigned long /*wParam*/, long /*lParam*/) {
  if (m_state != kNormal) SetState(kNormal);
  return 0;
}

void CMyButton::OnLButtonDown(unsigned /*flags*/, platform::Point point) {
  if (IsOverAndActive(point) && m_state != kPressed) SetState(kPressed);
}

void CMyButton::OnLButtonUp(unsigned /*flags*/, platform::Point point) {
  if (IsOverAndActive(point) && m_state != kHover) SetState(kHover);
}
