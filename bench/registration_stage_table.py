#!/usr/bin/env python3
"""The big-sites bench's stages side by side: one row a stage (and a step inside Register and solve's or Global
register's passes: each pass's pair fits, each pose-graph solve, the finer fit, each landed check's samples, free
space, stretch measures, fits again for the stretch and decision), one column a site, each cell its CPU time a
station (all threads, seconds) and its wall time; the last column the largest site's CPU a station over the
smallest's.

    bench/registration_stage_table.py BENCH_LOG
"""
import collections
import re
import sys

ROW = re.compile(r"^\| stage (\S+)\s*\| (.+?)\s*\|\s*(\d+) stations \|\s*([\d.]+) s \|.*?\| cpu\s+([\d.]+) s,")
SITE = re.compile(r"^(seed\d+_outside_world_stretched)(_site\d+x\d+)?(_bare)?(_solve)?$")


def main(path):
    # (path, stage name, its n-th appearance) -> site -> (stations, wall, cpu)
    cells = collections.OrderedDict()
    sites = {}
    seen = collections.Counter()
    for line in open(path, encoding="utf-8", errors="replace"):
        m = ROW.match(line)
        if not m:
            continue
        case, stage, stations, wall, cpu = m.group(1), m.group(2), int(m.group(3)), float(m.group(4)), float(m.group(5))
        s = SITE.match(case)
        if not s:
            continue
        site = (s.group(2) or "") + (s.group(3) or "")
        run = "Register and solve" if s.group(4) else "Global register"
        sites[site] = max(sites.get(site, 0), stations)
        seen[(run, site, stage)] += 1
        key = (run, stage, seen[(run, site, stage)])
        cells.setdefault(key, {})[site] = (stations, wall, cpu)
    order = sorted(sites, key=lambda k: sites[k])
    if not order:
        print("no stage rows in", path)
        return
    head = "| {:<18} | {:<28} |".format("path", "stage") + "".join(
        " {:>22} |".format("%d st. cpu / wall a st." % sites[k]) for k in order) + " ratio |"
    print(head)
    print("|" + "|".join("-" * (len(c)) for c in head.split("|")[1:-1]) + "|")
    for (run, stage, nth), by_site in cells.items():
        row = "| {:<18} | {:<28} |".format(run, stage + (" (%d)" % nth if nth > 1 else ""))
        for k in order:
            if k in by_site:
                stations, wall, cpu = by_site[k]
                row += " {:>22} |".format("%.3f / %.3f s" % (cpu / stations, wall / stations))
            else:
                row += " {:>22} |".format("")
        first, last = by_site.get(order[0]), by_site.get(order[-1])
        ratio = (last[2] / last[0]) / (first[2] / first[0]) if first and last and first[2] > 0 and len(order) > 1 else None
        row += " {:>5} |".format("%.2f" % ratio if ratio else "")
        print(row)


if __name__ == "__main__":
    main(sys.argv[1])
