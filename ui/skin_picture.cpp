/*
 * Paints a control black, then covers its left part with the bitmap in proportion to m_fraction.
 */
#include "ui/skin_picture.h"

CMyPicture::~CMyPicture() { Attach(nullptr); }

void CMyPicture::Attach(platform::Control* control) {
  if (m_control != nullptr) m_control->SetHandler(nullptr);
  m_control = control;
  if (m_control != nullptr) m_control->SetHandler(this);
}

void CMyPicture::DrawItem(platform::DrawContext& context, const platform::Rect& item) {
  // Without a bitmap not even the black is painted.
  if (m_bitmap.empty()) return;
  context.FillBlack(item);
  // Single precision, truncated, as the width has always been computed.
  const float width = static_cast<float>(item.width) * m_fraction;
  // A width of 101 at 0.5 gives 50.5, so 50 pixels.
  const int fillWidth = static_cast<int>(width);
  if (fillWidth > 0) context.Blit(m_bitmap, {item.x, item.y, fillWidth, item.height});
}
