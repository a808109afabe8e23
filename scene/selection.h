#pragma once
// Click selection, the highlight ring and the info picture.
#include <cstdint>

// (x, y): top-left corner of the cursor's 11 x 11 box.
void selectAt(std::int32_t x, std::int32_t y);
