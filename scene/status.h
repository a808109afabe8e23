#pragma once
// Status lines, once-per-second frame count and the info panel.

void drawStatusAndInfo();
