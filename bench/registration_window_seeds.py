#!/usr/bin/env python3
"""The table of the scan window's seeds 16-20 run through the window (bench/app/registration/window_seeds_bench.cpp's
lines), as bench/registration_sweep.sh prints the sweep's: each case's row (right, suspect, not connected, wrong,
seconds), the totals per path and the p95 and largest error of the stations called solved; then, given the slow
tests' lines for the same cases (DISABLED_WindowSeeds), each case set beside them station by station: a station
whose state differs, or whose error differs by more than 0.1 mm or 0.001 deg, is named with both.

    bench/registration_window_seeds.py WINDOW_LOG [SLOW_LOG]
"""
import re
import sys

from registration_held_back import quantile

STATION = re.compile(r"^  (scan_\S+)\s+(\S+)\s+(-?[0-9.]+) m, (-?[0-9.]+) deg$")
TABLE = re.compile(r"^    table: (.*)$")
CASE = re.compile(r"^\[ RUN +\] \S*/(seed\S+)$")
ROW = re.compile(r"^\| (seed\S+)\s+\| right +(\d+) \| suspect +(\d+) \| unplaced +(\d+) \|.*\| wrong +(\d+) \| ([0-9.]+) s \|")


def read_cases(path):
    """Each case's stations (file -> state, metres, degrees, the Clouds table's text or None) and its row."""
    cases, current = {}, None
    with open(path, errors="replace") as log:
        for line in log:
            line = line.rstrip("\n")
            m = CASE.match(line)
            if m:
                current = cases.setdefault(m.group(1), {"stations": {}, "row": None})
                last = None
                continue
            if current is None:
                continue
            m = STATION.match(line)
            if m:
                last = m.group(1)
                current["stations"][last] = [m.group(2), float(m.group(3)), float(m.group(4)), None]
                continue
            m = TABLE.match(line)
            if m and last:
                current["stations"][last][3] = m.group(1)
                continue
            m = ROW.match(line)
            if m:
                current["row"] = [int(m.group(k)) for k in range(2, 6)] + [float(m.group(6))]
    return cases


def path_of(name):
    return "Register and solve" if name.endswith("_solve") else "Global register"


def print_table(cases):
    print("| case | right | suspect | not connected | wrong | s |")
    print("|---|---|---|---|---|---|")
    totals, solved_errors = {}, {}
    for name in sorted(cases):
        row = cases[name]["row"]
        if row is None:
            print(f"| {name} | no row (the run stopped before it) | | | | |")
            continue
        print(f"| {name} | {row[0]} | {row[1]} | {row[2]} | {row[3]} | {row[4]:.0f} |")
        t = totals.setdefault(path_of(name), [0] * 6)
        for k in range(4):
            t[k] += row[k]
        t[4] += row[4]
        t[5] += 1
        solved_errors.setdefault(path_of(name), []).extend(
            s[1] for s in cases[name]["stations"].values() if s[0] == "solved")
    for path, t in sorted(totals.items()):
        stations = sum(t[:4])
        errors = solved_errors.get(path, [])
        print(f"{path}: {t[5]} cases, {t[0]} of {stations} stations right ({100 * t[0] / max(stations, 1):.1f} %), "
              f"{t[1]} suspect, {t[2]} not connected, {t[3]} wrong reported solved; solved stations' error p95 "
              f"{1000 * quantile(errors, 0.95):.1f} mm, max {1000 * max(errors, default=0):.1f} mm")
    every = [e for errors in solved_errors.values() for e in errors]
    print(f"all paths: {len(every)} solved stations, error p95 {1000 * quantile(every, 0.95):.1f} mm, "
          f"max {1000 * max(every, default=0):.1f} mm")
    unread = [(name, f) for name in sorted(cases) for f, s in cases[name]["stations"].items()
              if s[3] is not None and not s[3].startswith(table_state(s[0]))]
    for name, f in unread:
        print(f"  {name}: {f} reported {cases[name]['stations'][f][0]}, the Clouds table shows {cases[name]['stations'][f][3]}")


def table_state(report_state):
    """The Clouds table's word for a report's state."""
    return "not connected" if report_state == "unconnected" else report_state


def verdict(state, metres, degrees):
    """A station's verdict as the row counts it: a solved one right (within 2 cm and 0.2 deg) or wrong."""
    if state != "solved":
        return state
    return "right" if metres < 0.02 and degrees < 0.2 else "wrong"


def compare(window, slow):
    """Each case of both logs station by station: the stations whose verdict differs named with both runs' figures,
    those whose error alone differs (by more than 0.1 mm or 0.001 deg) counted with the largest difference. Returns
    the number of stations whose state differs and the number whose error alone does."""
    states = errors = 0
    for name in sorted(set(window) & set(slow)):
        w, s = window[name]["stations"], slow[name]["stations"]
        lines, largest, apart = [], 0.0, 0
        for f in sorted(set(w) | set(s)):
            if f not in w or f not in s:
                lines.append(f"  {f}: {'only in the window run' if f in w else 'only in the slow test'}")
                continue
            (ws, wm, wd, _), (ss, sm, sd, _) = w[f], s[f]
            wv, sv = verdict(ws, wm, wd), verdict(ss, sm, sd)
            if wv != sv:
                lines.append(f"  {f}: window {wv} {wm:.4f} m, {wd:.3f} deg; slow test {sv} {sm:.4f} m, {sd:.3f} deg")
            elif abs(wm - sm) > 1e-4 or abs(wd - sd) > 1e-3:
                apart += 1
                largest = max(largest, abs(wm - sm))
        states += len(lines)
        errors += apart
        said = f"{len(lines)} differ in verdict" if lines else "the same verdicts"
        said += f", {apart} in error alone (by at most {1000 * largest:.1f} mm)" if apart else ", the same errors"
        print(f"{name}: {len(w)} stations, {said}")
        for line in lines:
            print(line)
    for name in sorted(set(window) ^ set(slow)):
        print(f"{name}: only in the {'window' if name in window else 'slow test'} log")
    return states, errors


def main():
    if len(sys.argv) not in (2, 3):
        sys.exit(__doc__)
    window = read_cases(sys.argv[1])
    print_table(window)
    if len(sys.argv) == 3:
        states, errors = compare(window, read_cases(sys.argv[2]))
        print(f"between the window and the slow tests: {states} station(s) differ in verdict, {errors} more in error alone")


if __name__ == "__main__":
    main()
