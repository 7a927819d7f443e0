#pragma once

#include "segmentation/controls.h"

namespace segmentation {

// Button5Click: object colour 0 becomes 255, anything else 0. Redraws nothing.
void toggleObjectColour(Controls& form);

}  // namespace segmentation
