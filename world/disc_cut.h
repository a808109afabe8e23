#pragma once
// Turns a painted square sprite into a round body with a thin dark rim.
#include <cstdint>

// On the sprite pass in progress, after the texture was painted: draws a
// one-pixel black circle at (centre, centre) with `rimRadius`, keeping the
// painted alpha, then makes transparent everything a 4-connected fill from the
// corner (0, 0) reaches without crossing pure black. Leaves the pass open.
void cutPaintedSquareToDisc(std::int32_t centre, std::int32_t rimRadius);
