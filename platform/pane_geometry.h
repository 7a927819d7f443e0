#pragma once

#include <QRect>
#include <QSize>

namespace platform {

// A pane's display settings.
struct PaneSettings {
  bool autoSize = false;
  bool stretch = false;
  bool proportional = false;
  bool center = false;
};

struct PaneGeometry {
  QSize pane;     // the pane's size: the picture's own size with AutoSize
  QRect picture;  // where the picture is drawn, in the pane's coordinates
};

// Where a pane draws a picture. A scalable picture (a bitmap or a metafile) is
// scaled to the pane when stretched, keeping its aspect with Proportional,
// which also shrinks a picture larger than the pane when not stretched;
// otherwise it is drawn at its own size; Center puts it in the middle. A
// picture that is not scalable (an icon) is drawn at its own size at the
// top-left corner whatever the settings.
PaneGeometry paneGeometry(QSize pane, QSize picture, bool scalable, const PaneSettings& settings);

}  // namespace platform
