#!/usr/bin/env python3
"""What holds the registration sweep's stations back, and how closely the pairs really pin them.

Reads the sweep's test log (each station's verdict and its error against the job's truth, the solve's note with
each suspect's reason) and its registration log (the landed check's trace, each station's pinning), and prints:
- per path and family, the stations not reported solved by their reason, right (within 2 cm / 0.2 deg) or off;
- each of them with its error, the pinning the check judged it by and its reason;
- over the solved stations, each one's error over its pinning's one sigma (the check's line is 2.5 of them):
  a verdict that holds right stations back where the pairs pin them better than it thinks shows here as errors
  far inside their sigmas.

    bench/registration_held_back.py SWEEP_LOG REGISTRATION_LOG
"""
import collections
import re
import sys

SPREAD_SIGMAS = 2.5  # kSpreadSigmas: the trace prints the pinning at this many sigmas
REASONS = (
    ("pinned loosely", "the pairs pin it"),
    ("range stretch", "range scales carry"),
    ("a pair left apart", "leaves its pair with"),
    ("off its pair", "from where its pair with"),
    ("free space", "free space"),
    ("through suspects", "placed only through"),
    ("half a turn", "half a turn"),
)


def reason_kind(state, why):
    if state != "suspect":
        return state
    return next((kind for kind, text in REASONS if text in why), "other")


def family(case):
    path = "Register and solve" if case.endswith("_solve") else "Global register"
    place = "outside" if "_outside_" in case else "rooms"
    frame = "local" if "_local" in case else "world"
    points = "200k" if "_200k" in case else "100k"
    scale = "scale error" if "_stretched" in case else "no scale error"
    return path, f"{place}, {frame}, {scale}, {points}"


def read_sweep_log(path):
    stations, reasons, case = collections.OrderedDict(), {}, None
    for line in open(path, errors="replace"):
        if m := re.match(r"^\[ RUN +\] .*/(\S+)", line):
            case = m.group(1)
        elif case and (m := re.match(r"^  (scan_\S+)\s+(\S+)\s+([0-9.]+) m, ([0-9.]+) deg$", line)):
            stations[(case, m.group(1))] = (m.group(2), float(m.group(3)), float(m.group(4)))
        elif case and (m := re.search(r"[Ss]uspect, not reported solved: (.*?)\.(?:  |$)", line.rstrip())):
            for part in re.split(r"; (?=scan_)", m.group(1)):
                if mm := re.match(r"(scan_\S+) \((.*)\)$", part):
                    reasons[(case, mm.group(1))] = mm.group(2)
    return stations, reasons


def read_pinning(path):
    """Each station's last pinning in its case's trace: (2.5-sigma cm with the ranges' share, of its fits, deg, the
    cm the check judged it by). The check takes the fits' own once its block's range stretch is measured (stretched
    or not), else the one with the ranges' share; its block's verdict comes before its stations' lines."""
    pins, case, measured = {}, None, True
    for line in open(path, errors="replace"):
        if line.startswith("=== "):
            case, measured = line[4:].strip(), True
        elif m := re.search(r"landed block's range scales: .*: (.*)$", line.rstrip()):
            measured = m.group(1) in ("stretched", "not stretched")
        elif case and (m := re.search(r"landed (scan_\S+) pinned to ([0-9.]+) cm / ([0-9.]+) deg \(its fits ([0-9.]+) cm\)", line)):
            with_ranges, fits = float(m.group(2)), float(m.group(4))
            pins[(case, m.group(1))] = (with_ranges, fits, float(m.group(3)), fits if measured else with_ranges)
    return pins


def quantile(values, q):
    values = sorted(values)
    return values[min(len(values) - 1, int(q * len(values)))] if values else float("nan")


def main(sweep_log, registration_log):
    stations, reasons = read_sweep_log(sweep_log)
    pins = read_pinning(registration_log)
    tally = collections.defaultdict(collections.Counter)
    held, ratios = [], collections.defaultdict(list)
    for (case, name), (state, metres, degrees) in stations.items():
        right = metres < 0.02 and degrees < 0.2
        why = reasons.get((case, name), "")
        tally[family(case)]["stations"] += 1
        if state != "solved":
            tally[family(case)][("right" if right else "off") + ", " + reason_kind(state, why)] += 1
            held.append((case, name, state, metres, degrees, pins.get((case, name)), why))
        elif (case, name) in pins and pins[(case, name)][3] > 0:
            ratios[family(case)[0]].append((100 * metres / (pins[(case, name)][3] / SPREAD_SIGMAS), case, name))
    print("| path | family | stations | held back, by reason |")
    print("|---|---|---|---|")
    for (path, fam), counts in sorted(tally.items()):
        parts = ", ".join(f"{k}: {v}" for k, v in sorted(counts.items()) if k != "stations")
        print(f"| {path} | {fam} | {counts['stations']} | {parts or 'none'} |")
    print("| case | station | verdict | error | pinned (2.5 sigmas, its fits) | reason |")
    print("|---|---|---|---|---|---|")
    for case, name, state, metres, degrees, pin, why in held:
        pinned = f"{pin[0]:.2f} cm ({pin[1]:.2f}) / {pin[2]:.3f} deg" if pin else "-"
        print(f"| {case} | {name} | {state} | {100 * metres:.2f} cm / {degrees:.3f} deg | {pinned} | {why} |")
    for path, values in sorted(ratios.items()):
        worst = max(values)
        print(f"{path}: {len(values)} solved stations' errors over their pinning's sigma: median "
              f"{quantile([v[0] for v in values], 0.5):.2f}, 99th percentile {quantile([v[0] for v in values], 0.99):.2f}, "
              f"largest {worst[0]:.2f} ({worst[1]} {worst[2]})")


if __name__ == "__main__":
    if len(sys.argv) != 3:
        sys.exit(__doc__)
    main(sys.argv[1], sys.argv[2])
