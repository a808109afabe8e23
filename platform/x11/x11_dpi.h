#pragma once
// Inside the platform only: what the X server itself says about its dpi.
#include "platform/display_figures.h"

// Fills the Xft and screen fields of `report` from the X server named by
// DISPLAY; leaves them empty when no server answers.
void readX11DpiFigures(DpiReport& report);
