#!/usr/bin/env python3
"""Where a window's memory grew between two points, by process and by region of memory.

window_memory.sh takes a snapshot at each point when WINDOW_BENCH_REGIONS is set and prints
the growth from idle to the point a minute after the tab cycles. A snapshot keeps, for each
of the window's processes (keyed by its name, so korvane, WebKitWebProcess and
WebKitNetworkProcess), what each region holds:
  files      the resident pages of each mapped file, by file and by kind of mapping (code,
             read-only data, written data): the code a view ran and the fonts it drew with;
  anonymous  runs of adjacent anonymous mappings, keyed by where the run starts and named by
             its span and what it may hold: the engine reserves large runs for its script heap,
             its allocator and its compiled code (the executable mappings, counted apart from
             the rest of their run), the C library its 64 MiB
             malloc arenas, each thread its stack; PSS, as other processes share none of it;
  heap       the C library's main malloc heap;
  graphics   shared memory and device buffers.
Run: window_regions.py snapshot <out.json> <pid>...
     window_regions.py diff <before.json> <after.json> [rows per process]
"""
import json
import sys

from window_parts import smaps_entries

MIB = 1 << 20
ARENA_SPAN = 64 * MIB


def file_kind(perms):
    if "x" in perms:
        return "code"
    if "w" in perms:
        return "written data"
    return "read-only"


def anonymous_run_name(run):
    """What a run of adjacent anonymous mappings most likely holds, from its shape alone; its
    executable mappings are counted apart (executable_name)."""
    start, end = run[0][0], run[-1][1]
    span = end - start
    guard_then_stack = len(run) == 2 and run[0][2].startswith("---") and run[0][1] - run[0][0] <= 64 * 1024
    if span == ARENA_SPAN and start % ARENA_SPAN == 0:
        what = "malloc arena"
    elif guard_then_stack:
        what = "thread stack"
    elif span >= 1 << 30:
        what = "large reservation"
    else:
        what = "anonymous"
    return f"{what} @{start:x} span {span // MIB} MiB"


def executable_name(run):
    """The compiled code in a run: only its executable mappings' pages. The engine's code
    reservation sits beside its other anonymous reservations, so the run's whole span would
    count its heap's pages as code."""
    return f"executable (compiled code) @{run[0][0]:x} span {(run[-1][1] - run[0][0]) // MIB} MiB"


def regions(pid):
    """{region name: kib} for the process."""
    held = {}
    run = []

    def end_run():
        if not run:
            return
        code_kib = sum(mapping[5] for mapping in run if "x" in mapping[2])
        kib = sum(mapping[5] for mapping in run) - code_kib
        if code_kib:
            name = executable_name(run)
            held[name] = held.get(name, 0) + code_kib
        if kib:
            name = anonymous_run_name(run)
            if run[-1][1] - run[0][0] < MIB:
                name = "small anonymous runs"
            held[name] = held.get(name, 0) + kib
        run.clear()

    for mapping in smaps_entries(pid):
        start, end, perms, name, rss, pss = mapping
        anonymous = name == "" or (name.startswith("[") and name not in ("[heap]", "[stack]", "[vdso]", "[vvar]"))
        if anonymous and (not run or run[-1][1] == start):
            run.append(mapping)
            continue
        end_run()
        if anonymous:
            run.append(mapping)
        elif name == "[heap]":
            held["malloc main heap"] = held.get("malloc main heap", 0) + pss
        elif name.startswith(("/dev", "/memfd:", "/drm", "/SYSV")):
            held["graphics " + name.split(" ")[0]] = held.get("graphics " + name.split(" ")[0], 0) + pss
        elif name.startswith("/"):
            key = f"file {name.rsplit('/', 1)[-1]} ({file_kind(perms)})"
            held[key] = held.get(key, 0) + rss
        else:
            held[name] = held.get(name, 0) + pss
    end_run()
    return held


def process_name(pid):
    try:
        with open(f"/proc/{pid}/comm") as comm:
            return comm.read().strip()
    except OSError:
        return "?"


def snapshot(out, pids):
    taken = {}
    for pid in pids:
        name = process_name(pid)
        while name in taken:
            name += "'"
        taken[name] = regions(pid)
    with open(out, "w") as file:
        json.dump(taken, file)


def group(name):
    """The kind a region is summed under."""
    if name.startswith("file "):
        return "files, " + name[name.rindex("(") + 1 : -1]
    if " @" in name:
        return name.split(" @")[0]
    return name


def diff(before_path, after_path, rows):
    with open(before_path) as file:
        before = json.load(file)
    with open(after_path) as file:
        after = json.load(file)
    for process in sorted(set(before) | set(after)):
        was, now = before.get(process, {}), after.get(process, {})
        grown = {name: now.get(name, 0) - was.get(name, 0) for name in set(was) | set(now)}
        total = sum(grown.values())
        print(f"{process}: {total / 1024:+.1f} MiB ({sum(was.values()) / 1024:.1f} -> {sum(now.values()) / 1024:.1f})")
        kinds = {}
        for name, kib in grown.items():
            kinds[group(name)] = kinds.get(group(name), 0) + kib
        print("  by kind: " + ", ".join(f"{kind} {kib / 1024:+.1f}" for kind, kib in
                                        sorted(kinds.items(), key=lambda item: -abs(item[1])) if abs(kib) >= 256))
        for name, kib in sorted(grown.items(), key=lambda item: -abs(item[1]))[:rows]:
            if abs(kib) < 128:
                break
            print(f"  {kib / 1024:+8.1f}  {name}  ({was.get(name, 0) / 1024:.1f} -> {now.get(name, 0) / 1024:.1f})")


if __name__ == "__main__":
    if len(sys.argv) >= 4 and sys.argv[1] == "snapshot":
        snapshot(sys.argv[2], sys.argv[3:])
    elif len(sys.argv) >= 4 and sys.argv[1] == "diff":
        diff(sys.argv[2], sys.argv[3], int(sys.argv[4]) if len(sys.argv) > 4 else 14)
    else:
        sys.exit(__doc__)
