#!/usr/bin/env python3
"""Checks the direction of the includes between the program's parts (the folders of src/app).

A part includes the parts it calls, never one that calls it: the graph of folder-to-folder includes, read from
the #include lines, has no cycle. app/app.h is the App that owns every part and is handed to each of them; it is
the one header every part may include, and it is not a part. Prints each cycle found and exits 1."""
import os
import re
import sys

INCLUDE = re.compile(r'^\s*#\s*include\s+"app/([^"]+)"', re.M)


def part_of(path):
    """The part a file under src/app belongs to: its top folder (a sub-folder is a piece of its part), or None
    for the files at the top (the App and the entry point)."""
    parts = path.split('/')
    return parts[0] if len(parts) > 1 else None


def read_graph(app_root):
    edges = {}
    for dirpath, _, names in os.walk(app_root):
        for name in names:
            if not name.endswith(('.h', '.cpp')):
                continue
            full = os.path.join(dirpath, name)
            rel = os.path.relpath(full, app_root)
            source = part_of(rel)
            if source is None:
                continue
            with open(full, encoding='utf-8') as f:
                text = f.read()
            for included in INCLUDE.findall(text):
                target = part_of(included)
                if target is None or target == source:
                    continue
                edges.setdefault(source, {}).setdefault(target, []).append(f'{rel} -> app/{included}')
    return edges


def find_cycles(edges):
    """Strongly connected components with more than one part (Tarjan)."""
    index, low, stack, on_stack, result = {}, {}, [], set(), []
    counter = [0]

    def visit(v):
        index[v] = low[v] = counter[0]
        counter[0] += 1
        stack.append(v)
        on_stack.add(v)
        for w in edges.get(v, {}):
            if w not in index:
                visit(w)
                low[v] = min(low[v], low[w])
            elif w in on_stack:
                low[v] = min(low[v], index[w])
        if low[v] == index[v]:
            component = []
            while True:
                w = stack.pop()
                on_stack.discard(w)
                component.append(w)
                if w == v:
                    break
            if len(component) > 1:
                result.append(sorted(component))

    for v in sorted(edges):
        if v not in index:
            visit(v)
    return result


def main():
    root = sys.argv[1] if len(sys.argv) > 1 else os.path.join(os.path.dirname(__file__), '..', 'src', 'app')
    edges = read_graph(root)
    cycles = find_cycles(edges)
    for component in cycles:
        print('The parts ' + ', '.join(component) + ' include one another:')
        for a in component:
            for b in component:
                for line in edges.get(a, {}).get(b, [])[:3]:
                    print('  ' + line)
    if '--graph' in sys.argv:
        for a in sorted(edges):
            print(a, '->', ', '.join(sorted(edges[a])))
    return 1 if cycles else 0


if __name__ == '__main__':
    sys.exit(main())
