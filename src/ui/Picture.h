// Pictures from PNG resources, decoded in the program itself.
#pragma once

#include "ui/Handles.h"

namespace mirvatol {

// A width x height bitmap in the window background colour with the PNG
// resource drawn over it from its top-left corner, at dpi / 96 of its own
// size. Without the resource the bitmap holds the background alone.
UniqueBitmap RenderPicture(int resource, int width, int height, int dpi);

}  // namespace mirvatol
