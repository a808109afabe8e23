#!/usr/bin/env python3
"""Frame intervals of the real program under real input, one or two builds side by side.

    tools/frame_intervals.py [options] TIVORRA [TIVORRA_NEW]
    tools/frame_intervals.py --size 3840x2160 --cores 10-13 --rounds 3 OLD/tivorra build/release/tivorra

For every size and core set asked for, starts a private Xvfb of that size and
runs the builds (and a GL clear-and-present floor, frame_cost_probe's "clear"
mode, and a timer floor, tools/frame_intervals_timer.c: a process that only
sleeps to 60 Hz deadlines, as the program paces its presents) pinned with
taskset to those cores, Xvfb too, ROUNDS times, the builds alternating.
tools/present_probe_shim.c is preloaded into each run and time-stamps every
present (SDL_RenderPresent, the window-surface updates, or the XFlush that
ends a frame sent by MIT-SHM) with CLOCK_MONOTONIC and the process's CPU clock
(all threads), and notes each keyboard snapshot the program takes. A flush is
stamped as it is called, when the frame is sent: the server it wakes often
runs on the program's own core at once, and the call comes back only once the
server has copied the frame, so a stamp taken after it counts the copy into
some intervals and not others. When the frame is on the server's screen is
measured apart: tools/frame_intervals_shown.c, started off the measured cores,
watches the window's damage as another client sees it. xdotool gives the
input, one scenario after the other in one run of the program:

    steady        10 s without input
    - then =      0.5 s, minus held 1 s, equals held 1 s, 2 s after; then,
                  outside the spans, back to scale 1.0 (minus held down to
                  0.2, 80 wheel notches up) for the scenarios below
    wheel         0.5 s, 4 bursts of 10 notches 15 ms apart (up, down, up,
                  down) 1.2 s apart, 2 s after
    O on/off      0.5 s, O tapped, 4 s, O tapped, 2 s after
    rings shown   the part of O on/off with the rings on (from 0.2 s after the
                  first tap up to the second)
    planet click  0.5 s, a click on a planet found in two grabs of the screen
                  (tools/frame_intervals_aim.c; aimed where it will be at the
                  release), 2 s after; the sun when none is found
    empty click   0.5 s, a click on empty space found the same way, 2 s after

Each scenario's figures come from the presents inside its time span:
    median, p99, max   present intervals, ms (p99 interpolated between ranks)
    >25ms              intervals longer than 25 ms
    shown p99, max     intervals between the frames as the server drew them:
                       for each present, the last damage notification before
                       the next present (a frame shown later is left out)
    lost               frames lost: sum over intervals of round(interval / 16.67 ms) - 1
                       (16.67 ms is the 60 Hz pacing the program keeps under Xvfb)
    cpu/frame          process CPU time (all threads) between the span's first
                       and last present, divided by the intervals between them
    x clear            cpu/frame over that of the GL clear-and-present floor of the same round
    scale              (- then = only) the zoom scale after the equals key, from the
                       program's own keyboard snapshots: 1.0, minus 0.03 a frame down
                       to 0.2, then plus 0.03 a frame up to 3.0
Every figure is the median over the rounds. The timer floor's intervals are
what the cores' scheduler alone gives a program paced this way (a virtual
processor that halts between frames can wake milliseconds late): read the
programs' p99 and max against them. The driver keeps itself off the measured
cores and notes how busy other processes kept them. Progress goes to stderr,
the tables to stdout; --raw FILE keeps one line per run and scenario.
"""
import argparse
import bisect
import math
import os
import shutil
import statistics
import subprocess
import sys
import tempfile
import time

HERE = os.path.dirname(os.path.abspath(__file__))
REFRESH_MS = 1000.0 / 60.0
LONG_INTERVAL_MS = 25.0
KEY_ZOOM_STEP = 0.03
WHEEL_ZOOM_STEP = 0.01
RESET_SETTLE_S = 1.5
MIN_ZOOM, MAX_ZOOM, START_ZOOM = 0.2, 3.0, 1.0
LEAD_S, TAIL_S = 0.5, 2.0
WARM_UP_S = 2.0
CLEAR_SECONDS = 8
CLEAR_WARM_UP_PRESENTS = 90
TIMER_SECONDS = 8
AIM_GAP_MS = 100
MOVE_SETTLE_S = 0.05  # the program takes the move in before the button goes down
BUTTON_HOLD_S = 0.1
START_TIMEOUT_S = 120.0
SCENARIOS = ["steady", "- then =", "wheel", "O on/off", "rings shown", "planet click", "empty click"]
RINGS_SHOWN_S = 4.0
RINGS_SETTLE_S = 0.2  # the frames that take the toggle in stay out of "rings shown"


def log(message):
    print(message, file=sys.stderr, flush=True)


def now_s():
    return time.monotonic()  # CLOCK_MONOTONIC, the clock of the shim's time stamps


def compile_helpers(work):
    shim = os.path.join(work, "shim.so")
    aim = os.path.join(work, "aim")
    shown = os.path.join(work, "shown")
    timer = os.path.join(work, "timer")
    subprocess.run(["cc", "-shared", "-fPIC", "-O2", "-o", shim, os.path.join(HERE, "present_probe_shim.c"), "-ldl"],
                   check=True)
    subprocess.run(["cc", "-O2", "-o", aim, os.path.join(HERE, "frame_intervals_aim.c"), "-lX11", "-lm"], check=True)
    subprocess.run(["cc", "-O2", "-o", timer, os.path.join(HERE, "frame_intervals_timer.c")], check=True)
    if subprocess.run(["cc", "-O2", "-o", shown, os.path.join(HERE, "frame_intervals_shown.c"), "-lX11", "-lXdamage"],
                      stderr=subprocess.DEVNULL).returncode != 0:
        log("no DAMAGE headers (libxdamage-dev): the shown intervals are left out")
        shown = None
    return shim, aim, shown, timer


def stop_process(process):
    """Asks a process to end, and ends it if it has not within 5 s."""
    process.terminate()
    try:
        process.wait(5)
    except subprocess.TimeoutExpired:
        process.kill()
        process.wait()


class Xvfb:
    """A private X server of the given size, pinned to the given cores."""

    def __init__(self, size, cores):
        read_end, write_end = os.pipe()
        self.process = subprocess.Popen(
            ["taskset", "-c", cores, "Xvfb", "-displayfd", str(write_end), "-screen", "0", size + "x24",
             "-nolisten", "tcp", "-noreset"], pass_fds=(write_end,), stdout=subprocess.DEVNULL,
            stderr=subprocess.DEVNULL)
        os.close(write_end)
        with os.fdopen(read_end) as numbers:
            number = numbers.readline().strip()
        if not number:
            raise RuntimeError("Xvfb did not start")
        self.display = ":" + number
        self.env = dict(os.environ, DISPLAY=self.display)
        for _ in range(50):
            if subprocess.run(["xdotool", "getdisplaygeometry"], env=self.env, capture_output=True).returncode == 0:
                return
            time.sleep(0.1)
        raise RuntimeError("Xvfb does not answer on " + self.display)

    def stop(self):
        stop_process(self.process)


CLOCK_TICKS = os.sysconf("SC_CLK_TCK")


def core_list(cores):
    """The cores of a taskset list such as 10-13,15."""
    listed = set()
    for part in cores.split(","):
        first, _, last = part.partition("-")
        listed.update(range(int(first), int(last or first) + 1))
    return listed


def busy_seconds(cores):
    """CPU time the cores have spent on anything but idling, from /proc/stat."""
    total = 0
    with open("/proc/stat") as stat:
        for line in stat:
            fields = line.split()
            if fields[0].startswith("cpu") and fields[0][3:].isdigit() and int(fields[0][3:]) in cores:
                user, nice, system, _idle, _iowait, irq, softirq, steal = (int(v) for v in fields[1:9])
                total += user + nice + system + irq + softirq + steal
    return total / CLOCK_TICKS


def process_seconds(pid):
    """User and system time of a process, all its threads, from /proc/PID/stat."""
    try:
        with open("/proc/%d/stat" % pid) as stat:
            fields = stat.read().rsplit(")", 1)[1].split()
    except FileNotFoundError:
        return 0.0
    return (int(fields[11]) + int(fields[12])) / CLOCK_TICKS


class OtherLoad:
    """What else kept the measured cores busy during a run: their busy time less the program's and Xvfb's."""

    def __init__(self, cores, pids):
        self.cores, self.pids = core_list(cores), pids
        self.start = (now_s(), busy_seconds(self.cores), sum(process_seconds(p) for p in pids))

    def cores_busy(self):
        wall, busy, ours = now_s(), busy_seconds(self.cores), sum(process_seconds(p) for p in self.pids)
        return max(0.0, (busy - self.start[1]) - (ours - self.start[2])) / (wall - self.start[0])


def read_records(path):
    presents, snapshots = [], []
    with open(path) as records:
        for line in records:
            fields = line.split()
            if len(fields) == 3 and fields[0] == "P":
                presents.append((int(fields[1]) / 1e9, int(fields[2]) / 1e9))
            elif len(fields) == 4 and fields[0] == "K":
                snapshots.append((int(fields[1]) / 1e9, fields[2] == "1", fields[3] == "1"))
    return presents, snapshots


def count_presents(path):
    try:
        with open(path) as records:
            return sum(1 for line in records if line.startswith("P "))
    except FileNotFoundError:
        return 0


def percentile(values, fraction):
    ordered = sorted(values)
    position = (len(ordered) - 1) * fraction
    low = math.floor(position)
    high = min(low + 1, len(ordered) - 1)
    return ordered[low] + (ordered[high] - ordered[low]) * (position - low)


def shown_times(presents, damage):
    """For each present, the last damage notification before the next present (None: none came)."""
    shown, at = [], 0
    for present, following in zip(presents, presents[1:] + [(math.inf, 0)]):
        at = bisect.bisect_left(damage, present[0], at)
        last = bisect.bisect_left(damage, following[0], at) - 1
        shown.append(damage[last] if last >= at else None)
    return shown


def span_figures(presents, start, end, shown=None):
    """Interval figures of the presents between start and end (seconds), and of their frames as shown."""
    first = bisect.bisect_left([p[0] for p in presents], start)
    inside = [p for p in presents[first:] if p[0] <= end]
    if len(inside) < 3:
        return None
    intervals = [(b[0] - a[0]) * 1000.0 for a, b in zip(inside, inside[1:])]
    figures = {
        "median": statistics.median(intervals),
        "p99": percentile(intervals, 0.99),
        "max": max(intervals),
        "over25": sum(1 for i in intervals if i > LONG_INTERVAL_MS),
        "lost": sum(max(0, math.floor(i / REFRESH_MS + 0.5) - 1) for i in intervals),
        "cpu": (inside[-1][1] - inside[0][1]) * 1000.0 / len(intervals),
        "presents": len(inside),
    }
    if shown is not None:
        drawn = shown[first:first + len(inside)]
        shown_intervals = [(b - a) * 1000.0 for a, b in zip(drawn, drawn[1:]) if a is not None and b is not None]
        if len(shown_intervals) >= 2:
            figures["shown_p99"] = percentile(shown_intervals, 0.99)
            figures["shown_max"] = max(shown_intervals)
    return figures


def zoom_after_keys(snapshots, until):
    """The scale the program reached from its keyboard snapshots up to `until`, and the frames equals acted in."""
    scale, equals_frames = START_ZOOM, 0
    for moment, minus, equals in snapshots:
        if moment > until:
            break
        if minus:
            scale = max(MIN_ZOOM, scale - KEY_ZOOM_STEP)
        elif equals:
            scale = min(MAX_ZOOM, scale + KEY_ZOOM_STEP)
            equals_frames += 1
    return scale, equals_frames


class Run:
    """One run of a program under the shim, on the given cores."""

    def __init__(self, command, cores, xvfb, shim, work, name):
        self.records = os.path.join(work, name + ".records")
        if os.path.exists(self.records):
            os.remove(self.records)
        self.xvfb = xvfb
        self.watcher = None
        env = dict(xvfb.env, LD_PRELOAD=shim, FRAME_PROBE_OUT=self.records)
        self.process = subprocess.Popen(["taskset", "-c", cores] + command, env=env, stdout=subprocess.DEVNULL,
                                        stderr=subprocess.DEVNULL)

    def watch_shown(self, shown_tool):
        """Starts noting when the server draws into the program's window (its first, by its process id)."""
        self.damage = os.path.join(os.path.dirname(self.records), "damage.txt")
        found = subprocess.run(["xdotool", "search", "--pid", str(self.process.pid)], env=self.xvfb.env,
                               capture_output=True, text=True).stdout.split()
        if shown_tool and found:
            self.watcher = subprocess.Popen([shown_tool, found[0], self.damage], env=self.xvfb.env)

    def shown(self, presents):
        """When the server drew each present's frame (None where unknown); None without a watcher."""
        if self.watcher is None:
            return None
        self.watcher.kill()
        self.watcher.wait()
        with open(self.damage) as notes:
            damage = [int(line) / 1e9 for line in notes if line.strip()]
        return shown_times(presents, damage)

    def wait_for_presents(self, count):
        deadline = now_s() + START_TIMEOUT_S
        while count_presents(self.records) < count:
            if self.process.poll() is not None or now_s() > deadline:
                raise RuntimeError("no frames from " + " ".join(self.process.args))
            time.sleep(0.05)

    def xdotool(self, *commands):
        subprocess.run(["xdotool"] + [str(c) for c in commands], env=self.xvfb.env, check=True)

    def end(self):
        if self.process.poll() is None:
            self.xdotool("keydown", "Escape", "sleep", BUTTON_HOLD_S, "keyup", "Escape")
        try:
            self.process.wait(10)
        except subprocess.TimeoutExpired:
            self.process.kill()
            self.process.wait()
        presents, snapshots = read_records(self.records)
        return presents, snapshots, self.shown(presents)


def pause_until(moment):
    remaining = moment - now_s()
    if remaining > 0:
        time.sleep(remaining)


def aim(run, aim_tool):
    found = {}
    output = subprocess.run([aim_tool, str(AIM_GAP_MS)], env=run.xvfb.env, capture_output=True, text=True).stdout
    for line in output.splitlines():
        fields = line.split()
        if len(fields) >= 2 and fields[1] != "none":
            found[fields[0]] = [float(f) for f in fields[1:]]
    return found


def screen_check(run, checker, check, work):
    """Runs the end-to-end screenshot checker on the screen as it is now: True, False, or None without one."""
    if checker is None:
        return None
    shot = os.path.join(work, "check.png")
    subprocess.run(["import", "-window", "root", shot], env=run.xvfb.env, check=True)
    return subprocess.run([checker, check, shot], capture_output=True).returncode == 0


def back_to_scale_one(run):
    """Minus held until the program's snapshots show the scale at its floor, then wheel notches up to 1.0.

    Wheel notches count exactly however the frames fall, so the later
    scenarios run at the start scale whatever speed the zoom keys had."""
    run.xdotool("keydown", "minus")
    deadline = now_s() + START_TIMEOUT_S
    while now_s() < deadline and zoom_after_keys(read_records(run.records)[1], now_s())[0] > MIN_ZOOM:
        time.sleep(0.05)
    run.xdotool("keyup", "minus")
    time.sleep(0.3)
    run.xdotool("click", "--repeat", round((START_ZOOM - MIN_ZOOM) / WHEEL_ZOOM_STEP), "--delay", 5, 4)
    time.sleep(RESET_SETTLE_S)


def drive(run, width, height, aim_tool, checker, work):
    """Plays the scenarios; returns their time spans and what the clicks hit."""
    spans, notes = {}, {}
    centre_x, centre_y = width // 2, height // 2
    mouse_x, mouse_y = centre_x, centre_y  # the program centres the mouse at start-up

    start = now_s()
    pause_until(start + 10.0)
    spans["steady"] = (start, now_s())

    start = now_s()
    pause_until(start + LEAD_S)
    run.xdotool("keydown", "minus", "sleep", 1, "keyup", "minus", "keydown", "equal", "sleep", 1, "keyup", "equal")
    keys_up = now_s()
    pause_until(keys_up + TAIL_S)
    spans["- then ="] = (start, now_s())
    notes["keys_up"] = keys_up
    back_to_scale_one(run)

    start = now_s()
    pause_until(start + LEAD_S)
    bursts = []
    for burst, button in enumerate([4, 5, 4, 5]):
        if burst > 0:
            bursts += ["sleep", 1.2]
        bursts += ["click", "--repeat", 10, "--delay", 15, button]
    run.xdotool(*bursts)
    pause_until(now_s() + TAIL_S)
    spans["wheel"] = (start, now_s())

    start = now_s()
    pause_until(start + LEAD_S)
    run.xdotool("keydown", "o", "sleep", BUTTON_HOLD_S, "keyup", "o")
    rings_on = now_s()
    pause_until(rings_on + RINGS_SHOWN_S)
    rings_off = now_s()
    run.xdotool("keydown", "o", "sleep", BUTTON_HOLD_S, "keyup", "o")
    pause_until(now_s() + TAIL_S)
    spans["O on/off"] = (start, now_s())
    spans["rings shown"] = (rings_on + RINGS_SETTLE_S, rings_off)

    # A planet: where the aimed one will be when the button comes up.
    found = aim(run, aim_tool)
    start = now_s()
    release = start + LEAD_S + MOVE_SETTLE_S + BUTTON_HOLD_S
    if "planet" in found:
        x, y, seen_ns, omega, _side = found["planet"]
        radius = math.hypot(x - width / 2, y - height / 2)
        angle = math.atan2(y - height / 2, x - width / 2) + omega * (release - seen_ns / 1e9)
        target_x = round(width / 2 + radius * math.cos(angle))
        target_y = round(height / 2 + radius * math.sin(angle))
        notes["target"] = "planet"
    else:
        target_x, target_y = centre_x, centre_y
        notes["target"] = "sun"
    pause_until(start + LEAD_S)
    # The program keeps the real pointer at the window's centre, so one move reaches half the screen.
    run.xdotool("mousemove_relative", "--", target_x - mouse_x, target_y - mouse_y, "sleep", MOVE_SETTLE_S,
                "mousedown", 1, "sleep", BUTTON_HOLD_S, "mouseup", 1)
    mouse_x, mouse_y = target_x, target_y
    pause_until(now_s() + TAIL_S)
    spans["planet click"] = (start, now_s())
    notes["planet_hit"] = screen_check(run, checker, "panel-shown", work)

    found = aim(run, aim_tool)
    empty_x, empty_y = [int(v) for v in found.get("empty", [width - 50, height // 2])]
    start = now_s()
    pause_until(start + LEAD_S)
    run.xdotool("mousemove_relative", "--", centre_x - mouse_x, centre_y - mouse_y, "sleep", MOVE_SETTLE_S,
                "mousemove_relative", "--", empty_x - centre_x, empty_y - centre_y, "sleep", MOVE_SETTLE_S,
                "mousedown", 1, "sleep", BUTTON_HOLD_S, "mouseup", 1)
    pause_until(now_s() + TAIL_S)
    spans["empty click"] = (start, now_s())
    notes["empty_hit"] = screen_check(run, checker, "panel-hidden", work)
    return spans, notes


def measure_program(binary, planets, cores, xvfb, helpers, checker, work, width, height):
    shim, aim_tool, shown_tool, _ = helpers
    run = Run([binary, str(planets)], cores, xvfb, shim, work, "program")
    try:
        # Bar frames, then the loop; its first frames settle first.
        run.wait_for_presents(planets + 5)
        run.watch_shown(shown_tool)
        time.sleep(WARM_UP_S)
        other = OtherLoad(cores, [run.process.pid, xvfb.process.pid])
        spans, notes = drive(run, width, height, aim_tool, checker, work)
        notes["other_load"] = other.cores_busy()
    finally:
        presents, snapshots, shown = run.end()
    figures = {}
    for scenario, (start, end) in spans.items():
        figures[scenario] = span_figures(presents, start, end, shown)
    keys = figures.get("- then =")
    if keys is not None:
        keys["scale"], keys["equals_frames"] = zoom_after_keys(snapshots, notes["keys_up"])
    return figures, notes


def measure_clear(probe, cores, xvfb, helpers, work):
    shim, _, shown_tool, _ = helpers
    run = Run([probe, "clear", str(CLEAR_SECONDS)], cores, xvfb, shim, work, "clear")
    try:
        run.wait_for_presents(1)
        run.watch_shown(shown_tool)
        run.process.wait(CLEAR_SECONDS + 60)
    finally:
        presents, _, shown = run.end()
    if len(presents) <= CLEAR_WARM_UP_PRESENTS + 2:
        return None
    return span_figures(presents, presents[CLEAR_WARM_UP_PRESENTS][0], presents[-1][0], shown)


def measure_timer(cores, helpers, work):
    records = os.path.join(work, "timer.records")
    timer_tool = helpers[3]
    subprocess.run(["taskset", "-c", cores, timer_tool, str(TIMER_SECONDS), records], check=True)
    presents, _ = read_records(records)
    if len(presents) < 3:
        return None
    return span_figures(presents, presents[0][0], presents[-1][0])


def load_average():
    with open("/proc/loadavg") as loadavg:
        return " ".join(loadavg.read().split()[:3])


def median_of(rounds, key):
    values = [r[key] for r in rounds if r is not None and key in r]
    return statistics.median(values) if values else None


# heading, figure, width, decimals
COLUMNS = [("median", "median", 7, 1), ("p99", "p99", 7, 1), ("max", "max", 7, 1), (">25ms", "over25", 6, 0),
           ("shown p99", "shown_p99", 9, 1), ("shown max", "shown_max", 9, 1),
           ("lost", "lost", 6, 0), ("cpu/frame", "cpu", 10, 2), ("x clear", "ratio", 8, 2),
           ("presents", "presents", 9, 0), ("scale", "scale", 6, 2), ("= frames", "equals_frames", 9, 0)]


def cell(value, width, decimals):
    if value is None:
        return " " + "-".rjust(width)
    if decimals == 0 and value % 1:
        decimals = 1  # a median of an even number of counts
    return " " + ("%.*f" % (decimals, value)).rjust(width)


def print_table(title, builds, results, clear_rounds, timer_rounds, load_start, load_end, rounds, notes):
    print()
    print(title)
    print("load average (1, 5, 15 min) at start: %s; at end: %s" % (load_start, load_end))
    print("medians over %d rounds; intervals in ms; cpu/frame in ms of all threads" % rounds)
    print("%-13s %-8s" % ("scenario", "build") + "".join(" " + name.rjust(w) for name, _, w, _ in COLUMNS))
    for scenario in SCENARIOS:
        medians = {}
        for label in builds:
            rows = [r.get(scenario) for r in results[label]]
            medians[label] = {key: median_of(rows, key) for _, key, _, _ in COLUMNS}
            print("%-13s %-8s" % (scenario, label) +
                  "".join(cell(medians[label][key], w, d) for _, key, w, d in COLUMNS))
        if len(builds) == 2:
            base, new = (medians[b] for b in builds)
            ratios = [cell(new[key] / base[key], w, 2) if base[key] and new[key] is not None and
                      key not in ("presents", "equals_frames") else " " * (w + 1) for _, key, w, _ in COLUMNS]
            print("%-13s %-8s" % ("", "new/base") + "".join(ratios))
    floor = {key: median_of(clear_rounds, key) for _, key, _, _ in COLUMNS}
    print("%-13s %-8s" % ("GL clear", "floor") + "".join(cell(floor[key], w, d) for _, key, w, d in COLUMNS))
    timer = {key: median_of(timer_rounds, key) for _, key, _, _ in COLUMNS if key in ("median", "p99", "max", "over25",
                                                                                   "lost", "presents")}
    print("%-13s %-8s" % ("timer", "floor") + "".join(cell(timer.get(key), w, d) for _, key, w, d in COLUMNS))
    for line in notes:
        print(line)


def main():
    parser = argparse.ArgumentParser(description=__doc__, formatter_class=argparse.RawDescriptionHelpFormatter)
    parser.add_argument("binaries", nargs="+", metavar="TIVORRA", help="one build, or the base then the new build")
    parser.add_argument("--size", action="append", help="WIDTHxHEIGHT of the Xvfb screen (repeatable; 1920x1080)")
    parser.add_argument("--cores", action="append", help="taskset core list for program and Xvfb (repeatable; 10-11)")
    parser.add_argument("--rounds", type=int, default=3, help="interleaved rounds (3)")
    parser.add_argument("--planets", type=int, default=15, help="planet count given to the program (15)")
    parser.add_argument("--probe", help="frame_cost_probe for the GL floor (default: beside the first build)")
    parser.add_argument("--checker",
                        help="screenshot checker for the clicks (default: the first build's tests/e2e_probe)")
    parser.add_argument("--raw", help="file for one line per run and scenario")
    options = parser.parse_args()
    if len(options.binaries) > 2:
        parser.error("at most two builds")
    sizes = options.size or ["1920x1080"]
    core_sets = options.cores or ["10-11"]
    first_dir = os.path.dirname(os.path.abspath(options.binaries[0]))
    probe = options.probe or os.path.join(first_dir, "frame_cost_probe")
    checker = options.checker or os.path.join(first_dir, "tests", "e2e_probe")
    checker = checker if os.access(checker, os.X_OK) else None
    if not os.access(probe, os.X_OK):
        parser.error("no frame_cost_probe at %s (--probe)" % probe)
    for tool in ("Xvfb", "xdotool", "taskset", "cc", "import"):
        if shutil.which(tool) is None:
            parser.error("needs " + tool)
    builds = ["base", "new"] if len(options.binaries) == 2 else ["build"]
    work = tempfile.mkdtemp(prefix="frame_intervals.")
    raw = open(options.raw, "w") if options.raw else None
    try:
        helpers = compile_helpers(work)
        for size in sizes:
            width, height = (int(v) for v in size.split("x"))
            for cores in core_sets:
                # The driver and its helpers (xdotool, grabs) keep off the measured cores.
                elsewhere = set(range(os.cpu_count())) - core_list(cores)
                if elsewhere:
                    os.sched_setaffinity(0, elsewhere)
                load_start = load_average()
                xvfb = Xvfb(size, cores)
                results = {label: [] for label in builds}
                clear_rounds, timer_rounds, hits = [], [], {label: [] for label in builds}
                try:
                    for round_number in range(options.rounds):
                        # Alternate which build goes first, so drift in the machine's load evens out.
                        order = list(zip(builds, options.binaries))
                        if round_number % 2:
                            order.reverse()
                        for label, binary in order:
                            log("%s cores %s round %d: %s" % (size, cores, round_number + 1, binary))
                            figures, notes = measure_program(binary, options.planets, cores, xvfb, helpers, checker,
                                                             work, width, height)
                            results[label].append(figures)
                            hits[label].append(notes)
                            if raw:
                                for scenario, f in figures.items():
                                    raw.write("size=%s cores=%s round=%d build=%s scenario=%s %s\n" % (
                                        size, cores, round_number + 1, label, scenario.replace(" ", "_"),
                                        " ".join("%s=%s" % kv for kv in sorted((f or {}).items()))))
                                raw.write("size=%s cores=%s round=%d build=%s clicks target=%s planet_hit=%s "
                                          "empty_hit=%s other_load=%.3f\n" % (
                                              size, cores, round_number + 1, label, notes.get("target"),
                                              notes.get("planet_hit"), notes.get("empty_hit"),
                                              notes.get("other_load", -1)))
                        log("%s cores %s round %d: GL clear floor" % (size, cores, round_number + 1))
                        clear = measure_clear(probe, cores, xvfb, helpers, work)
                        clear_rounds.append(clear)
                        if raw:
                            raw.write("size=%s cores=%s round=%d build=floor scenario=gl_clear %s\n" % (
                                size, cores, round_number + 1,
                                " ".join("%s=%s" % kv for kv in sorted((clear or {}).items()))))
                        log("%s cores %s round %d: timer floor" % (size, cores, round_number + 1))
                        timer = measure_timer(cores, helpers, work)
                        timer_rounds.append(timer)
                        if raw:
                            raw.write("size=%s cores=%s round=%d build=floor scenario=timer %s\n" % (
                                size, cores, round_number + 1,
                                " ".join("%s=%s" % kv for kv in sorted((timer or {}).items()))))
                        for label in builds:
                            for figures in results[label][-1].values():
                                if figures is not None and clear is not None and clear["cpu"] > 0:
                                    figures["ratio"] = figures["cpu"] / clear["cpu"]
                finally:
                    xvfb.stop()
                load_end = load_average()
                notes = []
                others = [n["other_load"] for label in builds for n in hits[label] if "other_load" in n]
                if others:
                    notes.append("other work on cores %s during the runs (their busy time less the program's and "
                                 "Xvfb's): median %.2f, max %.2f cores" % (
                                     cores, statistics.median(others), max(others)))
                for label in builds:
                    taken = hits[label]
                    planets_aimed = sum(1 for n in taken if n.get("target") == "planet")
                    shown = sum(1 for n in taken if n.get("planet_hit"))
                    hidden = sum(1 for n in taken if n.get("empty_hit"))
                    checked = "" if checker else " (no screenshot checker)"
                    notes.append("%s clicks: aimed at a planet in %d of %d runs (else the sun); info panel shown "
                                 "after it %d, gone after the empty click %d%s" % (
                                     label, planets_aimed, len(taken), shown, hidden, checked))
                title = "== %s on cores %s (%d), %d planets: %s" % (size, cores, len(core_list(cores)), options.planets,
                                                                   "  vs  ".join(options.binaries))
                print_table(title, builds, results, clear_rounds, timer_rounds, load_start, load_end, options.rounds, notes)
                sys.stdout.flush()
    finally:
        if raw:
            raw.close()
        shutil.rmtree(work, ignore_errors=True)


if __name__ == "__main__":
    main()
