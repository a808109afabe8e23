// Placeholder so the tree links; replaced by the real implementation.
#include "app/startup.h"
#include "app/view_state.h"

ViewState viewState{};
#include <cstdlib>
std::int64_t parseNumber(std::string_view) { return 0; }
std::int32_t lastPlanetIndexFromArgument(const char*) { return 14; }
std::int32_t startUp(int, const char* const*) { return 1; }
std::int32_t setUpDisplayAndWorld() { return 1; }
void endProgram(std::int32_t code) { std::exit(code); }
void resetProgramState() {}
