#!/usr/bin/env python3
"""Checks the direction of the includes between the program's parts (the folders of src/app).

A part's unit includes the headers of the parts it calls; a part's header includes only the headers of parts
below it, never one that includes it back: the graph of folder-to-folder includes, read from the headers'
#include lines, has no cycle (a unit is included by nothing, so it cannot close one). app/app.h is the App that
owns every part and is handed to each of them; it is the one header every part may include, and it is not a
part: it declares the parts without including any of their headers, so that including it costs little. A
part's headers that other parts or App include do not reach Eigen or the Vulkan headers (through any chain of
the program's own headers): what they hand across is held behind a pointer or as plain records.

The parts stand in four wings, bottom to top (WINGS): the base the others build on, the work parts that change the
document, the views that show it and the chrome that hosts them. Every file of a part, unit or header, includes
only its own part, the parts of its own wing and those of the wings below; a call upward is a hook on App or on
the document face instead. Inside a wing the parts stand in order too, bottom to top as WINGS lists them, and a
file includes only the parts below its own in its wing: a part that needs another's record gets it from a header
of the lower part. The includes that ran against that order when it was declared are listed in
scripts/app-includes-against-order.txt, a list with the same rules as the upward one. ALLOWED names the few includes that still run up, each with the hook that will
replace it. The includes that ran up when the wings were declared are listed in scripts/app-includes-upward.txt
(beside this script, for the tree at src/app); that list only shrinks: an include off both lists is refused, and
so is an entry whose include is gone. Prints each fault found and exits 1; --count prints the upward includes."""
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


# The wings, bottom to top, and their parts, each wing's bottom to top too. The document face stands lowest in the
# work wing, as every work part writes through it; the cloud list next, as the other work parts read clouds; the
# project highest, as opening and saving read every part. The command host stands below the 3D view that hands
# it the drawing, and the VR session above the view it mirrors; the panel host below the shell and the links
# that open panels.
WINGS = (
    ('base', ('common', 'gpu')),
    ('work', ('document', 'clouds', 'surfaces', 'meshes', 'primitives', 'synth', 'objects', 'exchange', 'geofeat',
              'analysis', 'registration', 'project')),
    ('views', ('drafting', 'view', 'vr')),
    ('chrome', ('panels', 'links', 'shell')),
)
WING_OF = {part: (level, wing) for level, (wing, parts) in enumerate(WINGS) for part in parts}
RANK_IN_WING = {part: rank for _, parts in WINGS for rank, part in enumerate(parts)}
# Includes that run up to a higher wing and may until their hook exists: (file, header, the hook that will
# replace it), paths under src/app. At most ALLOWED_MOST entries.
ALLOWED = ()
ALLOWED_MOST = 20
# The view record's header: the work parts reach the picture through the document face's services instead.
VIEW_RECORD = 'render/desktop_view.h'
# The list of the upward includes kept from before the wings, relative to the repository holding src/app.
PENDING_LIST = os.path.join('scripts', 'app-includes-upward.txt')
# The list of the includes against the order inside a wing kept from before that order was declared.
AGAINST_ORDER_LIST = os.path.join('scripts', 'app-includes-against-order.txt')


def part_of(path):
    """The part a file under src/app belongs to: its top folder (a sub-folder is a piece of its part), or None
    for the files at the top (the App and the entry point)."""
    parts = path.split('/')
    return parts[0] if len(parts) > 1 else None


def source_files(app_root):
    """Each header and unit under src/app as (its folder, its path under src/app, its text)."""
    for dirpath, _, names in os.walk(app_root):
        for name in sorted(names):
            if name.endswith(('.h', '.cpp')):
                full = os.path.join(dirpath, name)
                with open(full, encoding='utf-8') as f:
                    yield dirpath, os.path.relpath(full, app_root), f.read()


def part_files(app_root, suffixes):
    """Each file under src/app whose name ends in one of `suffixes`, as (its path under src/app, its part or None,
    the paths under src/app of the program's headers it includes)."""
    for dirpath, _, names in os.walk(app_root):
        for name in sorted(names):
            if not name.endswith(suffixes):
                continue
            full = os.path.join(dirpath, name)
            rel = os.path.relpath(full, app_root)
            with open(full, encoding='utf-8') as f:
                text = f.read()
            yield rel, part_of(rel), INCLUDE.findall(text)


def read_graph(app_root):
    edges = {}
    for rel, source, included_list in part_files(app_root, ('.h',)):
        if source is None:
            continue
        for included in included_list:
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
    for rel, source, included_list in part_files(app_root, ('.h', '.cpp')):
        for included in included_list:
            if included.endswith('.h') and part_of(included) is not None and part_of(included) != source:
                shared.add(included)
    faults = []
    for header in sorted(shared - DEVICE_HEADERS):
        chain = heavy_chain(os.path.join(app_root, header), set())
        if chain:
            faults.append(f'app/{header} (included by other parts) reaches ' + ' -> '.join(chain))
    return faults


def spelling_faults(app_root):
    """Each include of one of the program's headers not written from src/ in quotes: a relative one ("../x.h",
    "./x.h", or a name found only beside the including file) or one in angle brackets (<app/...>). The checks
    above read only the quoted "app/..." form, so any other spelling would slip an include past them."""
    src_root = os.path.dirname(os.path.normpath(app_root))
    faults = []
    for dirpath, rel, text in source_files(app_root):
        for kind, included in ANY_INCLUDE.findall(text):
            if kind == '<' and included.startswith('app/'):
                faults.append(f'app/{rel} includes <{included}>: write it "{included}"')
            elif kind == '"' and (included.startswith(('../', './')) or (
                    not os.path.exists(os.path.join(src_root, included)) and
                    os.path.exists(os.path.join(dirpath, included)))):
                written = os.path.relpath(os.path.normpath(os.path.join(dirpath, included)), src_root)
                faults.append(f'app/{rel} includes "{included}", a relative include: write it "{written}"')
    return faults


def upward_includes(app_root):
    """Every include of a part's file (unit or header) of a part in a higher wing, and every include of a part
    above the file's own in the same wing, each as (file, header) under src/app; with the files whose part stands
    in no wing."""
    upward, against, unknown = [], [], set()
    for rel, source, included_list in part_files(app_root, ('.h', '.cpp')):
        if source is None:
            continue
        if source not in WING_OF:
            unknown.add(source)
            continue
        for included in included_list:
            target = part_of(included)
            if target is None or target == source:
                continue
            if target not in WING_OF:
                unknown.add(target)
            elif WING_OF[target][0] > WING_OF[source][0]:
                upward.append((rel, included))
            elif WING_OF[target][0] == WING_OF[source][0] and RANK_IN_WING[target] > RANK_IN_WING[source]:
                against.append((rel, included))
    return sorted(upward), sorted(against), sorted(unknown)


def read_pending(app_root, listed=PENDING_LIST):
    path = os.path.join(os.path.dirname(os.path.dirname(os.path.normpath(app_root))), listed)
    pending = set()
    if os.path.exists(path):
        with open(path, encoding='utf-8') as f:
            for line in f:
                line = line.split('#', 1)[0].strip()
                if line:
                    source, _, header = line.partition(' -> ')
                    pending.add((source.strip(), header.strip()))
    return pending


def wing_faults(app_root):
    upward, against, unknown = upward_includes(app_root)
    faults = [f'app/{part}/ stands in no wing (check-app-includes.py WINGS)' for part in unknown]
    if len(ALLOWED) > ALLOWED_MOST:
        faults.append(f'ALLOWED holds {len(ALLOWED)} entries, more than {ALLOWED_MOST}')
    allowed = {(source, header) for source, header, _ in ALLOWED}
    pending = read_pending(app_root)
    for source, header in upward:
        if (source, header) in allowed or (source, header) in pending:
            continue
        low, high = WING_OF[part_of(source)][1], WING_OF[part_of(header)][1]
        faults.append(f'app/{source} includes app/{header}: the {high} wing stands above the {low} wing '
                      '(a hook on App or the document face calls up instead)')
    present = set(upward)
    for source, header in sorted((allowed | pending) - present):
        faults.append(f'app/{source} -> app/{header} is listed but no longer runs up: take it off the list')
    kept = read_pending(app_root, AGAINST_ORDER_LIST)
    for source, header in against:
        if (source, header) in kept:
            continue
        low, high = part_of(source), part_of(header)
        faults.append(f'app/{source} includes app/{header}: {high} stands above {low} in the {WING_OF[low][1]} '
                      f'wing (move what it needs into a header of {low} or of a part below both)')
    for source, header in sorted(kept - set(against)):
        faults.append(f'app/{source} -> app/{header} is listed but no longer runs against the order of its wing: '
                      'take it off the list')
    return faults, upward


def view_record_faults(app_root):
    """Each file of a work part that includes the view record's header."""
    faults = []
    for _, rel, text in source_files(app_root):
        part = part_of(rel)
        if part is None or WING_OF.get(part, (None, None))[1] != 'work':
            continue
        if VIEW_RECORD in (included for _, included in ANY_INCLUDE.findall(text)):
            faults.append(f'app/{rel} includes {VIEW_RECORD}: a work part reaches the picture through the '
                          'document face (viewActions, picture)')
    return faults


def main():
    paths = [arg for arg in sys.argv[1:] if not arg.startswith('--')]
    root = paths[0] if paths else os.path.join(os.path.dirname(__file__), '..', 'src', 'app')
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
    wings, upward = wing_faults(root)
    if '--count' in sys.argv:
        print(f'{len(upward)} upward includes in {len({source for source, _ in upward})} files')
    faults = spelling_faults(root) + app_header_faults(root) + heavy_header_faults(root) + view_record_faults(root) + wings
    for fault in faults:
        print(fault)
    return 1 if cycles or faults else 0


if __name__ == '__main__':
    sys.exit(main())
