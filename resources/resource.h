// Resource identifiers shared by the resource script and the program.
#pragma once

#define IDR_BANNER_PNG 101  // RCDATA: the 359 x 83 banner picture (PNG)
// The application icon is the named resource "MAINICON"; the manifest is
// resource 1 of type RT_MANIFEST.
