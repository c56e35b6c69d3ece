#!/usr/bin/env python3
"""What the engine's allocator holds, and where it grew, from two of its reports (engine_heaps.sh).

For each heap the report gives the bytes its live objects take ("Alloc") and the bytes it keeps
committed ("CT"); committed less live is free room in pages the allocator keeps because some object
in them still lives (it hands a page back only once all of its objects are freed; its empty ones it
has handed back once the shell's release has run), and in the few empty pages its threads keep for
reuse. The heaps: the common one (the engine's malloc:
small objects in segregated pages, medium ones in bitfit pages, the size of the script heap's
16 KiB blocks among them, large ones apart), the compiled code's, and
one per type of page object (the engine isolates each type in pages of its own). Committed counts
every page the allocator has not decommitted, written or not, so a heap whose pages were never
touched shows more committed than the process has resident.
Run: engine_heaps.py diff <before report> <after report> [rows]
"""
import re
import sys

MIB = 1 << 20
SUMMARY = re.compile(r"Alloc: (\d+)/(\d+) \(CO\)/(\d+) \(CT\)")


def heaps(path):
    """{heap name: {part: (live bytes, committed bytes)}}, parts "total", "segregated" (bitfit's included),
    "bitfit", "large"."""
    found = {}
    name = None
    with open(path, errors="replace") as report:
        for line in report:
            if re.match(r"^    \S", line):
                # A heap's own lines are indented deeper: this one starts the next heap or another section.
                name = None
                continue
            text = line.strip()
            if name is None and line.startswith("        ") and "," in text and "Alloc:" not in text:
                name = text.split("Type = ")[-1] if "Type = " in text else text
                while name in found:
                    name += "'"
                found[name] = {}
                continue
            summary = SUMMARY.search(text)
            if name is None or not summary:
                continue
            part = ("total" if text.startswith("Total Summary") else "segregated" if text.startswith("Segregated")
                    else "bitfit" if text.startswith("Bitfit") else "large" if text.startswith("Large") else None)
            if part:
                found[name][part] = (int(summary.group(1)), int(summary.group(3)))
    return found


def mib(n):
    return f"{n / MIB:+.1f}" if n else "0"


def diff(before_path, after_path, rows):
    before, after = heaps(before_path), heaps(after_path)
    total = lambda held, index: sum(parts.get("total", (0, 0))[index] for parts in held.values())
    print(f"all heaps: live {total(before, 0) / MIB:.1f} -> {total(after, 0) / MIB:.1f} MiB, committed "
          f"{total(before, 1) / MIB:.1f} -> {total(after, 1) / MIB:.1f} MiB, free room in kept pages "
          f"{(total(before, 1) - total(before, 0)) / MIB:.1f} -> {(total(after, 1) - total(after, 0)) / MIB:.1f} MiB")
    typed = [name for name in set(before) | set(after) if "::" in name]
    grown = []
    for name in sorted(set(before) | set(after)):
        was, now = before.get(name, {}), after.get(name, {})
        live = now.get("total", (0, 0))[0] - was.get("total", (0, 0))[0]
        committed = now.get("total", (0, 0))[1] - was.get("total", (0, 0))[1]
        grown.append((committed, live, name, was, now))
    grown.sort(key=lambda row: -abs(row[0]))
    typed_committed = sum(row[0] for row in grown if row[2] in typed)
    typed_live = sum(row[1] for row in grown if row[2] in typed)
    print(f"per-type heaps ({len(typed)}): committed {mib(typed_committed)} MiB, live {mib(typed_live)} MiB")
    print("heaps whose committed bytes changed most (MiB: committed, live; and by part):")
    for committed, live, name, was, now in grown[:rows]:
        if abs(committed) < MIB // 20:
            break
        # The segregated heap's figures include its bitfit pages': the small objects' pages are the rest.
        grew = {part: [now.get(part, (0, 0))[i] - was.get(part, (0, 0))[i] for i in (1, 0)]
                for part in ("segregated", "bitfit", "large")}
        grew["small"] = [grew["segregated"][i] - grew["bitfit"][i] for i in (0, 1)]
        parts = [f"{part} {mib(grew[part][0])}/{mib(grew[part][1])}" for part in ("small", "bitfit", "large")
                 if grew[part][0] or grew[part][1]]
        print(f"  {mib(committed):>6} {mib(live):>6}  {name}" + (f"  ({', '.join(parts)})" if parts else ""))


if __name__ == "__main__":
    if len(sys.argv) < 4 or sys.argv[1] != "diff":
        sys.exit(__doc__)
    diff(sys.argv[2], sys.argv[3], int(sys.argv[4]) if len(sys.argv) > 4 else 12)
