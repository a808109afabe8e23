#!/usr/bin/env python3
"""The paired frame-cost tool's parts that need no X server: the CPU figure
read from a probe's line, and which cores each build takes round by round.
Prints "N passed, N failed"; exits 1 on a failure."""
import os
import sys

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "..", "tools"))
import frame_cost_pair  # noqa: E402

# A line as frame_cost_probe prints it.
PROBE_LINE = ("mode=chosen screen=compositor size=1920x1080 planets=15 zoom=1.00 rings=0 held=1 frames=301 "
              "seconds=5.02 cpu_ms_per_frame=7.666 presents_per_s=60.00 interval_p50_ms=16.67 peak_rss_mb=45.3")


def main():
    passed, failed = 0, 0

    def check(name, got, wanted):
        nonlocal passed, failed
        if got == wanted:
            passed += 1
        else:
            failed += 1
            print("FAILED: %s: got %r, wanted %r" % (name, got, wanted))

    check("the CPU per frame of a probe's line", frame_cost_pair.cpu_per_frame(PROBE_LINE), 7.666)
    try:
        frame_cost_pair.cpu_per_frame("mode=chosen frames=0")
        check("a line without the figure is refused", "no error", "RuntimeError")
    except RuntimeError:
        check("a line without the figure is refused", "RuntimeError", "RuntimeError")
    # Each build runs as often on each list: base first on A, then on B.
    rounds = [frame_cost_pair.cores_of_round(r, ["10-11", "12-13"]) for r in range(1, 5)]
    check("the lists swap every round", rounds,
          [["10-11", "12-13"], ["12-13", "10-11"], ["10-11", "12-13"], ["12-13", "10-11"]])
    print("%d passed, %d failed" % (passed, failed))
    return 1 if failed else 0


if __name__ == "__main__":
    sys.exit(main())
