#pragma once
// Orbit rings drawn into the screen pass.

void drawOrbitRings();
