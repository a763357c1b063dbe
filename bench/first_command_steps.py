#!/usr/bin/env python3
"""The cost of the README's first command from a build tree's own .ninja_log: the steps that build the program
and the sample maker, their step-seconds (the sum of every step's time), step-seconds / jobs, the longest chain of
steps (no number of jobs makes the build shorter than it) and the share of each source folder.

    bench/first_command_steps.py BUILD_DIR [--jobs 8] [--target zelt_app --target zelt_make_sample]

Read the log of a cold build (an empty ccache, a new tree) for figures of a newcomer's first run: a step that
ccache answered takes well under a second.
"""
import argparse
import collections
import os
import re
import subprocess
import sys


def read_log(build):
    """Each output's last recorded step: output -> seconds (a step with several outputs counts once)."""
    steps = {}
    with open(os.path.join(build, ".ninja_log")) as log:
        header = log.readline()
        if not header.startswith("# ninja log v"):
            sys.exit(f"{build}/.ninja_log: not a ninja log")
        for line in log:
            parts = line.rstrip("\n").split("\t")
            if len(parts) < 5:
                continue
            start, end, _, output, command_hash = parts[:5]
            steps[output] = (int(end) - int(start), command_hash)
    return steps


def build_graph(build, targets):
    """The build graph of the targets from `ninja -t graph`: node id -> label and node id -> its inputs."""
    dot = subprocess.run(["ninja", "-C", build, "-t", "graph", *targets], check=True, capture_output=True,
                         text=True).stdout
    labels, inputs = {}, collections.defaultdict(set)
    for line in dot.splitlines():
        node = re.match(r'\s*"(0x[0-9a-f]+)" \[label="([^"]*)"', line)
        if node:
            labels[node.group(1)] = node.group(2)
            continue
        edge = re.match(r'\s*"(0x[0-9a-f]+)" -> "(0x[0-9a-f]+)"', line)
        if edge:
            inputs[edge.group(2)].add(edge.group(1))
    return labels, inputs


def folder_of(output):
    """The source folder a step belongs to: src/<folder> (src/app counts its parts together), or the first
    folder of the output's path."""
    match = re.search(r"src/([a-z_]+)/CMakeFiles/", output) or re.search(r"^src/([a-z_]+)/", output)
    if match:
        return "src/" + match.group(1)
    return output.split("/")[0] if "/" in output else output


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("build")
    parser.add_argument("--jobs", type=int, default=8)
    parser.add_argument("--target", action="append")
    args = parser.parse_args()
    targets = args.target or ["zelt_app", "zelt_make_sample"]

    steps = read_log(args.build)
    labels, inputs = build_graph(args.build, targets)
    wanted = {label for label in labels.values() if label in steps}
    # A step with several outputs (one command hash) counts once.
    seen_commands, total, per_folder, count = set(), 0, collections.Counter(), 0
    for output in sorted(wanted):
        ms, command_hash = steps[output]
        if command_hash in seen_commands:
            continue
        seen_commands.add(command_hash)
        total += ms
        count += 1
        per_folder[folder_of(output)] += ms

    # Longest chain: a node's finish is its own step's time after the latest of its inputs.
    finish, via = {}, {}

    def chain(node):
        if node in finish:
            return finish[node]
        stack = [(node, False)]
        while stack:
            current, expanded = stack.pop()
            if current in finish:
                continue
            pending = [i for i in inputs.get(current, ()) if i not in finish]
            if not expanded and pending:
                stack.append((current, True))
                stack.extend((i, False) for i in pending)
                continue
            best, best_input = 0, None
            for i in inputs.get(current, ()):
                if finish.get(i, 0) > best:
                    best, best_input = finish[i], i
            own = steps.get(labels.get(current, ""), (0, None))[0]
            finish[current], via[current] = best + own, best_input
        return finish[node]

    ends = [n for n, label in labels.items() if label in targets or any(label.endswith("/" + t) for t in targets)]
    longest_end = max(ends, key=chain) if ends else None
    longest = chain(longest_end) if longest_end else 0
    path, node = [], longest_end
    while node:
        label = labels.get(node, "")
        if label in steps:
            path.append((label, steps[label][0]))
        node = via.get(node)

    print(f"steps: {count}")
    print(f"step-seconds: {total / 1000:.0f}")
    print(f"step-seconds / {args.jobs} jobs: {total / 1000 / args.jobs:.0f} s")
    print(f"longest chain of steps: {longest / 1000:.0f} s")
    print("by folder (step-seconds):")
    for folder, ms in per_folder.most_common():
        print(f"  {folder:<24} {ms / 1000:8.0f}")
    print("the longest chain, last step first:")
    for label, ms in path[:12]:
        print(f"  {ms / 1000:7.1f} s  {label}")


if __name__ == "__main__":
    main()
