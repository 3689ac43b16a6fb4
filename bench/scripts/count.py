#!/usr/bin/env python3
"""Instruction counts of the script suite's programs in qzv-script, under callgrind.

Wall times on a shared machine swing by a factor of two; callgrind's count of executed
instructions does not, so this is the measure for changes to the interpreter. The programs run
scaled down (the loop counts below) to keep each run to seconds. Prints one row per program and
dialect; with --compare FILE, also the counts FILE holds (an earlier run's output) and the ratio.

Usage: bench/scripts/count.py --qzv BUILD/cli/qzv-script [--only NAME,...] [--compare FILE]
"""
import argparse
import re
import subprocess
import sys
import tempfile
from pathlib import Path

HERE = Path(__file__).resolve().parent
PROGRAMS_DIR = HERE / "programs"

# Program stem: (full-size text, scaled-down text) pairs replaced in both dialects' files.
SCALE = {
    "fib": [("Fib(30)", "Fib(24)")],
    "intloop": [("10000000", "1000000")],
    "strbuild": [("200000", "20000")],
    "bubble": [("2999", "599")],
    "calls": [("3000000", "300000")],
    "intrinsics": [("1500000", "150000"), ("750000", "75000")],
    "strings": [("299999", "29999")],
}
DIALECTS = ["pas", "vbs"]


def count(qzv, program):
    with tempfile.TemporaryDirectory() as tmp:
        out = Path(tmp) / "callgrind.out"
        subprocess.run(["valgrind", "--tool=callgrind", f"--callgrind-out-file={out}", qzv,
                        str(program)], check=True, stdout=subprocess.DEVNULL,
                       stderr=subprocess.DEVNULL)
        for line in out.read_text().splitlines():
            if line.startswith("summary:") or line.startswith("totals:"):
                return int(line.split()[1])
    raise RuntimeError(f"no totals in callgrind output for {program}")


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--qzv", required=True)
    parser.add_argument("--only", default="")
    parser.add_argument("--compare")
    args = parser.parse_args()
    only = set(filter(None, args.only.split(",")))
    before = {}
    if args.compare:
        for line in Path(args.compare).read_text().splitlines():
            parts = line.split()
            if len(parts) >= 2 and parts[1].isdigit():
                before[parts[0]] = int(parts[1])
    with tempfile.TemporaryDirectory() as tmp:
        for stem, replacements in SCALE.items():
            if only and stem not in only:
                continue
            for ext in DIALECTS:
                text = (PROGRAMS_DIR / f"{stem}.{ext}").read_text()
                for full, small in replacements:
                    if full not in text:
                        sys.exit(f"{stem}.{ext}: '{full}' not found; update SCALE")
                    text = text.replace(full, small)
                program = Path(tmp) / f"{stem}.{ext}"
                program.write_text(text)
                n = count(args.qzv, program)
                name = f"{stem}.{ext}"
                if name in before:
                    print(f"{name:16} {n:>14} {before[name]:>14} {n / before[name]:7.4f}",
                          flush=True)
                else:
                    print(f"{name:16} {n:>14}", flush=True)


if __name__ == "__main__":
    main()
