#pragma once
// The console output of a benchmark run, plus the median (or the single run)
// of every benchmark kept by name, for a ratio table printed after the run.
#include <benchmark/benchmark.h>

#include <map>
#include <string>
#include <vector>

struct MedianReporter : benchmark::ConsoleReporter {
    std::map<std::string, double> medians;  // run name -> time in the benchmark's unit
    std::vector<std::string> order;

    void ReportRuns(const std::vector<Run>& runs) override
    {
        for (const Run& run : runs) {
            if (run.aggregate_name != "median" && !(run.repetitions <= 1 && run.aggregate_name.empty())) continue;
            const std::string name = run.run_name.str();
            if (medians.count(name) == 0) order.push_back(name);
            medians[name] = run.GetAdjustedRealTime();
        }
        ConsoleReporter::ReportRuns(runs);
    }

    // The median of `name`, 0 when it did not run.
    double find(const std::string& name) const
    {
        const auto at = medians.find(name);
        return at == medians.end() ? 0.0 : at->second;
    }
};
