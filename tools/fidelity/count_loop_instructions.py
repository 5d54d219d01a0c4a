#!/usr/bin/env python3
"""Instructions of a timed loop per counted operation, counted statically in
the disassembly of an object file (objdump -d -l -r of an unoptimised build).

A loop is described as a list of parts, each executed `times` per unit:
  lines FUNC FILE FIRST LAST TIMES   the instructions FUNC has for source
                                     lines FIRST..LAST of FILE, and every
                                     call made from them (inclusive)
  func FUNC TIMES                    FUNC as a whole, calls included
FUNC is a regular expression matched against the demangled name. Functions
called this way must be straight-line (true of the helpers at -O0); a call
to something outside the object file counts as its call instruction only
and is listed. The total per unit is divided by the operations per unit.

Usage: count_loop_instructions.py OBJDUMP OBJECT OPERATIONS_PER_UNIT PART...
       (parts separated by ';', e.g. "func Foo 1 ; lines Bar x.cpp 10 20 1")
"""
import collections
import re
import subprocess
import sys

INSTRUCTION = re.compile(r"^\s+([0-9a-f]+):\t(\S+)(?:\t(.*))?$")
FUNCTION = re.compile(r"^[0-9a-f]+ <(.*)>:$")
LINE = re.compile(r"^(/\S+):(\d+)(?: \(discriminator \d+\))?$")
RELOCATION = re.compile(r"^\s+[0-9a-f]+: R_\S+_(?:CALL|JUMP24|PC32|PLT32|THM_CALL|CALL26|JUMP26)\s+(.*)$")


class Function:
    def __init__(self, name):
        self.name = name
        self.instructions = []  # (file, line, mnemonic)
        self.calls = []  # (file, line, callee)


def disassemble(objdump, obj):
    text = subprocess.run([objdump, "-d", "-l", "-r", "-C", "--no-show-raw-insn", obj], check=True,
                          capture_output=True, text=True).stdout
    functions = collections.OrderedDict()
    current, where, last_call = None, (None, 0), False
    for raw in text.splitlines():
        m = FUNCTION.match(raw)
        if m:
            current = functions.setdefault(m.group(1), Function(m.group(1)))
            continue
        if current is None:
            continue
        m = LINE.match(raw)
        if m:
            where = (m.group(1), int(m.group(2)))
            continue
        m = RELOCATION.match(raw)
        if m and last_call:
            current.calls[-1] = (where[0], where[1], m.group(1).strip())
            last_call = False
            continue
        m = INSTRUCTION.match(raw)
        if m:
            mnemonic = m.group(2)
            current.instructions.append((where[0], where[1], mnemonic))
            last_call = mnemonic in ("bl", "blx", "call", "callq")
            if last_call:
                operand = m.group(3) or ""
                target = "?"
                if "<" in operand and operand.endswith(">"):
                    target = re.sub(r"\+0x[0-9a-f]+$", "", operand[operand.index("<") + 1:-1])
                current.calls.append((where[0], where[1], target))
    return functions


def find(functions, pattern):
    matches = [name for name in functions if re.search(pattern, name)]
    if len(matches) != 1:
        sys.exit(f"'{pattern}' matches {len(matches)} functions: {matches[:5]}")
    return functions[matches[0]]


def inclusive(functions, name, external, depth=0):
    if name not in functions or depth > 20:
        external[name] += 1
        return 0
    f = functions[name]
    return len(f.instructions) + sum(inclusive(functions, c, external, depth + 1) for _, _, c in f.calls)


def main():
    objdump, obj, per_unit = sys.argv[1], sys.argv[2], float(sys.argv[3])
    parts = [p.split() for p in " ".join(sys.argv[4:]).split(";") if p.strip()]
    functions = disassemble(objdump, obj)
    total = 0.0
    external = collections.Counter()
    for part in parts:
        if part[0] == "func":
            name, times = find(functions, part[1]).name, float(part[2])
            ext = collections.Counter()
            count = inclusive(functions, name, ext)
        elif part[0] == "lines":
            f = find(functions, part[1])
            source, first, last, times = part[2], int(part[3]), int(part[4]), float(part[5])
            ext = collections.Counter()
            inside = lambda fl: fl[0] is not None and fl[0].endswith(source) and first <= fl[1] <= last
            count = sum(1 for fl in f.instructions if inside(fl))
            count += sum(inclusive(functions, c, ext) for fl0, fl1, c in f.calls if inside((fl0, fl1)))
        else:
            sys.exit(f"unknown part {part}")
        for name, n in ext.items():
            external[name] += n * times
        total += count * times
    print(f"{total / per_unit:.2f} instructions per operation ({total:.0f} per unit of {per_unit:g} operations)")
    for name, n in external.items():
        print(f"  plus {n / per_unit:.4g} calls per operation to {name}")


if __name__ == "__main__":
    main()
