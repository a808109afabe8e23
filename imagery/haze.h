#pragma once
// The faint grey veil over the background, one sprite made at start-up.

// Creates and paints HazeSprite (side screenHeight div 2), displayed at screen size.
void generateHaze();
