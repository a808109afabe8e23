/*
 * Pairs each instruction set with each thread count as test parameters, names the pairs, and
 * copies a supported one into the shared painterSettings.
 */
#include "tests/support/painter_choices.h"

std::vector<PainterChoice> everyPainterChoice()
{
    std::vector<PainterChoice> choices;
    for (std::int32_t isa = 0; isa < NoiseIsaCount; ++isa) {
        for (std::int32_t threads : {1, 2, 4, 8}) choices.push_back({static_cast<NoiseIsa>(isa), threads});
    }
    return choices;
}

std::string painterChoiceName(const PainterChoice& choice)
{
    return std::string(noiseIsaName(choice.isa)) + "_" + std::to_string(choice.threads) + "threads";
}

void PrintTo(const PainterChoice& choice, std::ostream* out) { *out << painterChoiceName(choice); }

bool applyPainterChoice(const PainterChoice& choice)
{
    // Checked before either field is written, so a refused choice leaves both as they were.
    if (!noiseIsaSupported(choice.isa)) return false;
    painterSettings.isa = choice.isa;
    painterSettings.threads = choice.threads;
    return true;
}
