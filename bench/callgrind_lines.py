#!/usr/bin/env python3
"""Instructions per source line of the module, from a callgrind file written
with --dump-instr=yes. The callgrind of this machine cannot read the line
tables that GCC 12 writes, so the addresses are resolved with addr2line.

Usage: callgrind_lines.py CALLGRIND_OUT MODULE.so [LINES]"""
import collections
import re
import subprocess
import sys


def costs_by_address(path):
    costs = collections.Counter()
    address = 0
    after_call = False
    position = re.compile(r"^(0x[0-9a-f]+|[+-]\d+|\*)\s+\S+\s+(\d+)")
    for line in open(path):
        if line.startswith("calls="):
            after_call = True  # the next cost line is the callee's, not this address's
            continue
        match = position.match(line)
        if not match:
            continue
        step = match.group(1)
        if step.startswith("0x"):
            address = int(step, 16)
        elif step != "*":
            address += int(step)
        if after_call:
            after_call = False
            continue
        costs[address] += int(match.group(2))
    return costs


def main():
    if len(sys.argv) < 3:
        sys.exit(__doc__)
    costs = costs_by_address(sys.argv[1])
    addresses = sorted(costs)
    places = subprocess.run(
        ["addr2line", "-e", sys.argv[2]] + [hex(a) for a in addresses], capture_output=True, text=True, check=True
    ).stdout.splitlines()
    per_line = collections.Counter()
    for address, place in zip(addresses, places):
        per_line[place.split(" ")[0]] += costs[address]
    total = sum(per_line.values())
    for place, cost in per_line.most_common(int(sys.argv[3]) if len(sys.argv) > 3 else 40):
        print(f"{cost:>14,} {100 * cost / total:5.1f}%  {place}")


main()
