/*
 * Switches the form's object colour between 0 and 255.
 */
#include "segmentation/object_colour.h"

namespace segmentation {

void toggleObjectColour(Controls& form) { form.setObjectColour(form.objectColour() == 0 ? 255 : 0); }

}  // namespace segmentation
