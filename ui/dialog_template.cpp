/*
 * Describes the main window as a fixed table of controls, each with its identifier, kind,
 * rectangle, bitmap and texts. Rectangles are written in dialog units and pass through one
 * conversion to pixels while the table is built.
 */
#include "ui/dialog_template.h"

#include "ui/resource_ids.h"

namespace {

// The template is laid out in dialog units of its 8-point font; the window
// replaces every rectangle with its pixel layout when it initialises.
platform::Rect FromDialogUnits(int x, int y, int width, int height) {
  // A horizontal unit is a quarter of a 6-pixel base and a vertical one an eighth of 13 pixels.
  // Multiplying comes first because 3 / 2 alone is 1 in integers. Fractions are dropped: 400 by
  // 255 units become 600 by 414 pixels.
  return {x * 3 / 2, y * 13 / 8, width * 3 / 2, height * 13 / 8};
}

}  // namespace

const platform::DialogTemplate& MainDialogTemplate() {
  using platform::ControlKind;
  // Built on the first call and kept until the program ends, so callers may hold the returned
  // reference. Reordering the entries changes which control lies on top.
  static const platform::DialogTemplate dialog{
      // Origin 0,0: the window is not centred.
      FromDialogUnits(0, 0, 400, 255),
      {
          {IDC_DIR_FRAME, ControlKind::kBitmapStatic, FromDialogUnits(73, 228, 216, 20), IDB_DIR_FRAME, ""},
          {IDC_BROWSER, ControlKind::kWebView, FromDialogUnits(1, 8, 399, 186), 0, "", "Activity page"},
          {IDC_PROGRESS_TRACK, ControlKind::kBitmapStatic, FromDialogUnits(9, 207, 200, 12), IDB_PROGRESS_TRACK, ""},
          {IDC_PROGRESS, ControlKind::kPicture, FromDialogUnits(241, 206, 15, 13), 0, "", "Progress"},
          {IDC_STATIC, ControlKind::kLabel, FromDialogUnits(9, 219, 195, 13), 0, "", "Status"},
          {IDC_DIR, ControlKind::kEdit, FromDialogUnits(10, 236, 252, 12), 0, "", "Install directory"},
          {IDC_BROWSER_BUTTON, ControlKind::kButton, FromDialogUnits(273, 233, 50, 14), 0, "Browser"},
          {IDC_RUN, ControlKind::kButton, FromDialogUnits(349, 206, 50, 14), 0, "Run"},
          {IDOK, ControlKind::kButton, FromDialogUnits(348, 222, 50, 14), 0, "Start"},
          {IDCANCEL, ControlKind::kButton, FromDialogUnits(347, 237, 50, 14), 0, "Pause"},
          {IDC_CLOSE, ControlKind::kButton, FromDialogUnits(371, 2, 29, 14), 0, "Close"},
          {IDC_MIN, ControlKind::kButton, FromDialogUnits(341, 2, 27, 14), 0, "Min"},
      }};
  return dialog;
}
