#!/usr/bin/env python3
"""Fails when the sources under src/ leave their floors.

Each folder of src/ stands on a floor; a file may include files of its own floor's folder and
of the floors below, never of a floor above. Files include each other in one direction only:
a .cpp and its .h count as one unit, and no chain of includes between units comes back to
where it began. No source file grows past MAX_LINES lines.
"""

import os
import re
import sys

# Bottom to top; the Layout table in docs/development.md shows the same order.
FLOORS = [
    "records",
    "platform",
    "proc",
    "dest",
    "profiles",
    "jobs",
    "convert",
    "preview",
    "cli",
    "app",
]

MAX_LINES = 600

INCLUDE = re.compile(r'^\s*#\s*include\s+"([^"]+)"')


def source_files(src):
    for folder, _, names in os.walk(src):
        for name in sorted(names):
            if name.endswith((".cpp", ".h")):
                yield os.path.relpath(os.path.join(folder, name), src)


def unit_of(path):
    return os.path.splitext(path)[0]


def folder_of(path):
    return path.split("/", 1)[0] if "/" in path else ""


def find_cycles(graph):
    """Strongly connected components of more than one unit (Tarjan, iterative)."""
    index = {}
    low = {}
    on_stack = set()
    stack = []
    cycles = []
    counter = 0
    for root in sorted(graph):
        if root in index:
            continue
        work = [(root, iter(sorted(graph[root])))]
        index[root] = low[root] = counter
        counter += 1
        stack.append(root)
        on_stack.add(root)
        while work:
            node, edges = work[-1]
            advanced = False
            for target in edges:
                if target not in index:
                    index[target] = low[target] = counter
                    counter += 1
                    stack.append(target)
                    on_stack.add(target)
                    work.append((target, iter(sorted(graph.get(target, ())))))
                    advanced = True
                    break
                if target in on_stack:
                    low[node] = min(low[node], index[target])
            if advanced:
                continue
            work.pop()
            if work:
                parent = work[-1][0]
                low[parent] = min(low[parent], low[node])
            if low[node] == index[node]:
                component = []
                while True:
                    member = stack.pop()
                    on_stack.discard(member)
                    component.append(member)
                    if member == node:
                        break
                if len(component) > 1:
                    cycles.append(sorted(component))
    return cycles


def check(src):
    problems = []
    floor = {name: level for level, name in enumerate(FLOORS)}
    files = list(source_files(src))
    known = set(files)
    graph = {}

    for path in files:
        folder = folder_of(path)
        if folder and folder not in floor:
            problems.append(f"{path}: the folder {folder}/ has no floor in {__file__}")
            continue
        unit = unit_of(path)
        graph.setdefault(unit, set())
        with open(os.path.join(src, path), encoding="utf-8") as text:
            lines = text.readlines()
        if len(lines) > MAX_LINES:
            problems.append(f"{path}: {len(lines)} lines, more than {MAX_LINES}")
        for number, line in enumerate(lines, 1):
            match = INCLUDE.match(line)
            if not match:
                continue
            target = match.group(1)
            if target not in known:
                # Beside the including file, as the compiler looks first.
                beside = os.path.normpath(os.path.join(os.path.dirname(path), target))
                if beside not in known:
                    continue  # generated, or from outside src/
                target = beside
            target_folder = folder_of(target)
            if folder and target_folder in floor and floor[target_folder] > floor[folder]:
                problems.append(
                    f"{path}:{number}: includes {target}, which stands above it "
                    f"({folder}/ is below {target_folder}/)"
                )
            if unit_of(target) != unit:
                graph[unit].add(unit_of(target))

    for cycle in find_cycles(graph):
        problems.append("files include each other in a circle: " + " <-> ".join(cycle))
    return problems


def main():
    root = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))
    src = sys.argv[1] if len(sys.argv) > 1 else os.path.join(root, "src")
    problems = check(src)
    for problem in problems:
        print(problem, file=sys.stderr)
    if problems:
        print(f"{len(problems)} layering problem(s) in {src}", file=sys.stderr)
        return 1
    return 0


if __name__ == "__main__":
    sys.exit(main())
