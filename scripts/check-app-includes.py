#!/usr/bin/env python3
"""Checks the direction of the includes between the program's parts (the folders of src/app).

A part's unit includes the headers of the parts it calls; a part's header includes only the headers of parts
below it, never one that includes it back: the graph of folder-to-folder includes, read from the headers'
#include lines, has no cycle (a unit is included by nothing, so it cannot close one). app/app.h is the App that
owns every part and is handed to each of them; it is the one header every part may include, and it is not a
part: it declares the parts without including any of their headers, so that including it costs little. A
part's headers that other parts or App include do not reach Eigen or the Vulkan headers (through any chain of
the program's own headers): what they hand across is held behind a pointer or as plain records. Prints each
fault found and exits 1."""
import os
import re
import sys

INCLUDE = re.compile(r'^\s*#\s*include\s+"app/([^"]+)"', re.M)
ANY_INCLUDE = re.compile(r'^\s*#\s*include\s+([<"])([^>"]+)[>"]', re.M)
# The libraries whose headers are too heavy for a header every unit of another part reads.
HEAVY = ('Eigen/', 'unsupported/Eigen/', 'vulkan/')
# The gpu part's device headers: Vulkan is what they declare, and only the units that drive the device include
# them.
DEVICE_HEADERS = {'gpu/swapchain.h', 'gpu/vulkan_device.h'}


def part_of(path):
    """The part a file under src/app belongs to: its top folder (a sub-folder is a piece of its part), or None
    for the files at the top (the App and the entry point)."""
    parts = path.split('/')
    return parts[0] if len(parts) > 1 else None


def read_graph(app_root):
    edges = {}
    for dirpath, _, names in os.walk(app_root):
        for name in names:
            if not name.endswith('.h'):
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


def app_header_faults(app_root):
    """The part headers app/app.h includes (it must include none)."""
    with open(os.path.join(app_root, 'app.h'), encoding='utf-8') as f:
        included = INCLUDE.findall(f.read())
    return [f'app/app.h includes the part header app/{name}' for name in included if part_of(name) is not None]


def heavy_header_faults(app_root):
    """Each part header included from outside its own part (by another part or by a file at the top) whose
    chain of the program's own includes reaches Eigen or a Vulkan header, with the chain."""
    src_root = os.path.dirname(os.path.normpath(app_root))
    cache = {}

    def includes(path):
        if path not in cache:
            try:
                with open(path, encoding='utf-8') as f:
                    cache[path] = ANY_INCLUDE.findall(f.read())
            except FileNotFoundError:
                cache[path] = []
        return cache[path]

    def heavy_chain(path, seen):
        for kind, name in includes(path):
            if name.startswith(HEAVY):
                return [name]
            if kind == '"':
                nested = os.path.join(src_root, name)
                if nested not in seen and os.path.exists(nested):
                    seen.add(nested)
                    chain = heavy_chain(nested, seen)
                    if chain:
                        return [name] + chain
        return None

    shared = set()
    for dirpath, _, names in os.walk(app_root):
        for name in names:
            if not name.endswith(('.h', '.cpp')):
                continue
            rel = os.path.relpath(os.path.join(dirpath, name), app_root)
            for kind, included in includes(os.path.join(dirpath, name)):
                if not included.startswith('app/'):
                    continue
                included = included[len('app/'):]
                if included.endswith('.h') and part_of(included) is not None and part_of(included) != part_of(rel):
                    shared.add(included)
    faults = []
    for header in sorted(shared - DEVICE_HEADERS):
        chain = heavy_chain(os.path.join(app_root, header), set())
        if chain:
            faults.append(f'app/{header} (included by other parts) reaches ' + ' -> '.join(chain))
    return faults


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
    faults = app_header_faults(root) + heavy_header_faults(root)
    for fault in faults:
        print(fault)
    return 1 if cycles or faults else 0


if __name__ == '__main__':
    sys.exit(main())
