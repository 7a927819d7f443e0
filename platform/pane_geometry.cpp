#include "platform/pane_geometry.h"

#include <QtGlobal>

namespace platform {

PaneGeometry paneGeometry(QSize pane, QSize picture, bool scalable, const PaneSettings& settings) {
  if (settings.autoSize) pane = picture;
  // 64 bits: the products of two sides overflow 32.
  qint64 w = picture.width();
  qint64 h = picture.height();
  const qint64 cw = pane.width();
  const qint64 ch = pane.height();
  if (scalable && (settings.stretch || (settings.proportional && (w > cw || h > ch)))) {
    if (settings.proportional && w > 0 && h > 0) {
      // As large as the pane allows with the picture's aspect: the side that
      // limits fills the pane.
      if (cw * h <= ch * w) {
        h = cw * h / w;
        w = cw;
      } else {
        w = ch * w / h;
        h = ch;
      }
    } else {
      w = cw;
      h = ch;
    }
  }
  QRect rect(0, 0, static_cast<int>(w), static_cast<int>(h));
  if (scalable && settings.center) rect.translate(static_cast<int>((cw - w) / 2), static_cast<int>((ch - h) / 2));
  return {pane, rect};
}

}  // namespace platform
