#!/usr/bin/env python3
"""Two builds' frame cost, run at the same moments: the ratio of their CPU per frame.

    tools/frame_cost_pair.py [--size WxH] [--rounds N] [--cores A B] BASE_PROBE NEW_PROBE -- PROBE ARGUMENTS

Each round runs BASE_PROBE and NEW_PROBE (two builds of frame_cost_probe) at
once with the same PROBE ARGUMENTS (for example `chosen 4 --zoom-held`), each
with a private Xvfb of --size, probe and Xvfb pinned with taskset to a core
list of their own (--cores, default 10-11 and 12-13); the two lists swap every
round, so each build runs as often on each. It prints each round's CPU per
frame (all threads, as the probe counts it) for both and the ratio NEW / BASE,
then the median ratio and the spread of the rounds.

Why at once: the host is shared, and what others run on it changes the cost
of a frame by a tenth or more from one minute to the next, more than most
changes a build makes. Two builds run one after the other see different
moments; run together they see the same one. Passing the same probe twice
shows what is left: the ratio's spread over the rounds.

The two runs share the memory bus and the last-level cache; they load them
alike, so the ratio holds, but the cost per frame is higher than a run alone.
"""
import argparse
import statistics
import subprocess
import sys

from frame_intervals import Xvfb, stop_process


def cpu_per_frame(line):
    for field in line.split():
        key, _, value = field.partition("=")
        if key == "cpu_ms_per_frame":
            return float(value)
    raise RuntimeError("no cpu_ms_per_frame in: " + line)


def cores_of_round(round_number, cores):
    """The core lists of base and new in a round: odd rounds as given, even ones swapped."""
    return list(cores) if round_number % 2 == 1 else list(cores[::-1])


def run_round(probes, core_lists, size, arguments):
    """Both probes at once, probe i on core_lists[i]; their CPU per frame."""
    servers, runs = [], []
    try:
        for cores in core_lists:
            servers.append(Xvfb(size, cores))
        for probe, cores, server in zip(probes, core_lists, servers):
            runs.append(subprocess.Popen(["taskset", "-c", cores, probe] + arguments, stdout=subprocess.PIPE, text=True,
                                         env=server.env))
        lines = [run.communicate()[0].strip() for run in runs]
        for run, line in zip(runs, lines):
            if run.returncode != 0:
                raise RuntimeError("probe failed (%d): %s" % (run.returncode, line))
        return [cpu_per_frame(line) for line in lines]
    finally:
        for run in runs:
            if run.poll() is None:
                stop_process(run)
        for server in servers:
            server.stop()


def main():
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("--size", default="1920x1080")
    parser.add_argument("--rounds", type=int, default=6)
    parser.add_argument("--cores", nargs=2, default=["10-11", "12-13"], metavar=("A", "B"))
    parser.add_argument("base")
    parser.add_argument("new")
    parser.add_argument("arguments", nargs=argparse.REMAINDER, help="after --: the probe's arguments")
    options = parser.parse_args()
    arguments = options.arguments[1:] if options.arguments[:1] == ["--"] else options.arguments
    if not arguments:
        parser.error("no probe arguments (after --), e.g. -- chosen 4 --zoom-held")
    ratios = []
    print("round  base ms  new ms  new/base  (base on, new on)")
    for round_number in range(1, options.rounds + 1):
        lists = cores_of_round(round_number, options.cores)
        base, new = run_round([options.base, options.new], lists, options.size, arguments)
        ratios.append(new / base)
        print("%5d  %7.3f  %6.3f  %8.3f  (%s, %s)" % (round_number, base, new, new / base, lists[0], lists[1]),
              flush=True)
    print("new/base median %.3f over %d rounds (lowest %.3f, highest %.3f); %s, %s" %
          (statistics.median(ratios), len(ratios), min(ratios), max(ratios), options.size, " ".join(arguments)))
    return 0


if __name__ == "__main__":
    sys.exit(main())
