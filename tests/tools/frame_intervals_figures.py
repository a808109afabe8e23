#!/usr/bin/env python3
"""The frame-interval tool's figures from fixed records: which damage
notification shows which present, and the intervals taken from them.
Prints "N passed, N failed"; exits 1 on a failure."""
import os
import sys

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "..", "tools"))
import frame_intervals  # noqa: E402

MS = 0.001
# Presents (sent time, process CPU) every 16 ms from 1.000 s, CPU 2 ms a frame.
PRESENTS = [(1.0 + i * 16 * MS, i * 2 * MS) for i in range(6)]

# name, damage notifications (s), the shown time of each present
SHOWN_CASES = [
    ("the last notification before the next present",
     [1.001, 1.003, 1.017, 1.020, 1.033, 1.049, 1.066, 1.081],
     [1.003, 1.020, 1.033, 1.049, 1.066, 1.081]),
    ("a frame with none before the next present is unknown",
     [1.002, 1.040, 1.050, 1.070],
     [1.002, None, 1.040, 1.050, 1.070, None]),
    ("a notification at the next present's own time is that present's",
     [1.016, 1.032],
     [None, 1.016, 1.032, None, None, None]),
    ("notifications before the first present are left out",
     [0.990, 0.999, 1.005],
     [1.005, None, None, None, None, None]),
]


def main():
    passed, failed = 0, 0

    def check(name, got, wanted):
        nonlocal passed, failed
        close = len(got) == len(wanted) and all(
            (a is None and b is None) or (a is not None and b is not None and abs(a - b) < 1e-9)
            for a, b in zip(got, wanted))
        if close:
            passed += 1
        else:
            failed += 1
            print("FAILED %s: %s, wanted %s" % (name, got, wanted))

    for name, damage, wanted in SHOWN_CASES:
        check(name, frame_intervals.shown_times(PRESENTS, damage), wanted)

    # Shown 1, 3, 2, 5 and 1 ms after being sent: intervals 18, 15, 19, 12 ms
    # between the frames as shown, 16 ms between the presents.
    shown = [1.001, 1.019, 1.034, 1.053, 1.065, None]
    figures = frame_intervals.span_figures(PRESENTS, 1.0, 1.1, shown)
    check("presents' intervals", [figures["median"], figures["max"], figures["cpu"]], [16.0, 16.0, 2.0])
    check("shown intervals' max", [figures["shown_max"]], [19.0])
    check("shown intervals' p99 (interpolated)", [figures["shown_p99"]], [18.97])
    # A span from the third present on sees only its own frames as shown.
    later = frame_intervals.span_figures(PRESENTS, 1.030, 1.1, shown)
    check("shown figures of a later span", [later["presents"], later["shown_max"]], [4, 19.0])
    check("no shown figures without a watcher", ["shown_p99" in frame_intervals.span_figures(PRESENTS, 1.0, 1.1)], [False])

    print("%d passed, %d failed" % (passed, failed))
    return 0 if failed == 0 else 1


if __name__ == "__main__":
    sys.exit(main())
