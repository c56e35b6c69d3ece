#!/usr/bin/env python3
"""A window's memory split where it lies, counted as if the window ran alone on the machine.

Sourced through window_pss.sh: for each process given, the proportional set size (PSS) of
its malloc heap, other anonymous memory (the JavaScript heap, WebKit's allocators) and
graphics buffers, and the resident pages of the files it maps (code, fonts). PSS splits a
page among every process mapping it, so a library page also mapped by another program on
the machine (another WebKit window, another build's tests) would count for less, and the
figure would move with whatever else runs. The files' pages are therefore counted whole,
once for the window: each resident page of a mapped file is found by its physical frame
(/proc/<pid>/pagemap, readable in full by root) and counted once however many of the
window's processes map it. Without the frames (not root) it falls back to PSS and says so.
Prints one line per process, "<pid> <heap> <anon> <gfx> <files>" in KiB (files: that
process's resident file pages, whole), then "total <heap> <anon> <gfx> <files> <frames>",
files there the union across the processes, frames "yes" or "no".
"""
import struct
import sys

PAGE = 4096


def kind_of(name):
    if name == "":
        return "anon"
    if name == "[heap]":
        return "heap"
    if name.startswith(("/dev", "/memfd:", "/drm", "/SYSV")):
        return "gfx"
    if name.startswith("/"):
        return "files"
    return "anon"


def smaps_entries(pid):
    """[start, end, perms, name, rss_kib, pss_kib] for each mapping of the process, in address order."""
    found = []
    try:
        with open(f"/proc/{pid}/smaps") as smaps:
            for line in smaps:
                head = line.split(None, 5)
                if "-" in head[0] and len(head) >= 5 and ":" not in head[0]:
                    start, end = (int(x, 16) for x in head[0].split("-"))
                    name = head[5].strip() if len(head) > 5 else ""
                    found.append([start, end, head[1], name, 0, 0])
                elif line.startswith("Rss:") and found:
                    found[-1][4] = int(line.split()[1])
                elif line.startswith("Pss:") and found:
                    found[-1][5] = int(line.split()[1])
    except OSError:
        pass
    return found


def mappings(pid):
    """(start, end, kind, pss_kib, rss_kib) for each mapping of the process."""
    return [[start, end, kind_of(name), pss, rss] for start, end, _, name, rss, pss in smaps_entries(pid)]


def frames(pid, start, end):
    """The physical frames of the present pages in [start, end), or None when unreadable."""
    try:
        with open(f"/proc/{pid}/pagemap", "rb") as pagemap:
            pagemap.seek(start // PAGE * 8)
            data = pagemap.read((end - start) // PAGE * 8)
    except OSError:
        return None
    present = set()
    for (entry,) in struct.iter_unpack("<Q", data):
        if entry >> 63:
            present.add(entry & ((1 << 55) - 1))
    return present


def main(pids):
    union = set()
    have_frames = True
    totals = {"heap": 0, "anon": 0, "gfx": 0}
    files_pss = 0
    for pid in pids:
        parts = {"heap": 0, "anon": 0, "gfx": 0, "files": 0}
        for start, end, kind, pss, rss in mappings(pid):
            if kind != "files":
                parts[kind] += pss
                continue
            parts["files"] += rss
            files_pss += pss
            if rss == 0 or not have_frames:
                continue
            got = frames(pid, start, end)
            if got is None or (got and max(got) == 0):
                have_frames = False
            else:
                union |= got
        for kind in totals:
            totals[kind] += parts[kind]
        print(pid, parts["heap"], parts["anon"], parts["gfx"], parts["files"])
    files = len(union) * PAGE // 1024 if have_frames else files_pss
    print("total", totals["heap"], totals["anon"], totals["gfx"], files, "yes" if have_frames else "no")


if __name__ == "__main__":
    main(sys.argv[1:])
