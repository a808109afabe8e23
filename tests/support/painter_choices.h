#pragma once
// Every instruction set and thread count the painter can be run with, for
// tests that must give the same bits on each. A test skips the instruction
// sets this processor lacks (applyPainterChoice says which).
#include <ostream>
#include <string>
#include <vector>

#include "imagery/painter.h"

struct PainterChoice {
    NoiseIsa isa;
    std::int32_t threads;
};

// Each instruction set on 1, 2, 4 and 8 threads.
std::vector<PainterChoice> everyPainterChoice();

// "avx2_4threads"
std::string painterChoiceName(const PainterChoice& choice);

// For test names and messages.
void PrintTo(const PainterChoice& choice, std::ostream* out);

// Sets painterSettings; false (unchanged) when the processor lacks the set.
bool applyPainterChoice(const PainterChoice& choice);
