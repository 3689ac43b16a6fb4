#!/usr/bin/env python3
"""Script benchmark suite: times the same programs in qzv-script (Pascal and VB), Lua 5.4,
CPython 3 and Tcl 8.6.

Started by run.sh, which builds qzv-script and installs the other interpreters first. Prints per
program each interpreter's median wall time (process start included) and each of our dialects'
ratio to each reference, checks that all printed the same checksum, and checks that string
building stays linear in the number of pieces in both dialects.
"""
import argparse
import os
import re
import statistics
import subprocess
import sys
import tempfile
import time
from pathlib import Path

HERE = Path(__file__).resolve().parent
PROGRAMS_DIR = HERE / "programs"

# Interpreters in table order: key, column caption, command, program file extension.
INTERPRETERS = [
    ("qzv", "qzv Pascal", None, "pas"),  # commands of ours come from --qzv
    ("qzvb", "qzv VB", None, "vbs"),
    ("lua", "Lua 5.4", ["/usr/bin/lua5.4"], "lua"),
    ("py", "CPython 3", ["/usr/bin/python3"], "py"),
    ("tcl", "Tcl 8.6", ["/usr/bin/tclsh8.6"], "tcl"),
]

# Programs in table order: file stem, what it measures.
PROGRAMS = [
    ("fib", "recursive fib(30)"),
    ("intloop", "10M-iteration loop, sum of i*i mod 7"),
    ("strbuild", "200,000 x s := s + x"),
    ("bubble", "bubble sort, 3,000 elements"),
    ("calls", "3M calls of a script function"),
    ("intrinsics", "3M intrinsic calls (Abs, Length)"),
    ("strings", "Pos/Copy/UpperCase loop, 300,000x"),
]

# Our dialects: each is compared with every reference interpreter.
OURS = ["qzv", "qzvb"]

# Our ratio may be at most this much of the reference's time; no target against Tcl.
TARGETS = {"lua": 2.0, "py": 1.0}

# String building is measured again at these piece counts to see how time grows with size.
STRBUILD_PIECES = 200000
# Large enough that the work, once linear, stands well above the noise of the runner's start
# (tens of milliseconds), which is taken off; quadratic growth still ends within the timeout.
LINEARITY_PIECES = (800000, 3200000)


class Result:
    """Outcome of one program under one interpreter over all runs."""

    def __init__(self):
        self.times = []
        self.outputs = set()
        self.error = None  # first failure's text; the program is not timed further

    def median(self):
        return statistics.median(self.times) if self.times and not self.error else None


def run_once(command, timeout):
    """Runs a program once; returns (seconds, stdout) or raises RuntimeError with the reason."""
    start = time.perf_counter()
    try:
        proc = subprocess.run(command, capture_output=True, text=True, timeout=timeout)
    except subprocess.TimeoutExpired:
        raise RuntimeError(f"timed out after {timeout:g} s")
    seconds = time.perf_counter() - start
    if proc.returncode != 0:
        lines = (proc.stderr.strip() or proc.stdout.strip() or "no output").splitlines()
        raise RuntimeError(f"exit status {proc.returncode}: {lines[0]}")
    return seconds, proc.stdout.strip()


def command_for(interp, path, qzv):
    key, _, command, _ = interp
    return [qzv, str(path)] if key in OURS else command + [str(path)]


def measure(paths, runs, timeout, qzv, budget=None):
    """paths: {interpreter key: program file}. Runs alternate between interpreters, so a change
    in the machine's load during the suite falls on all of them alike. An interpreter whose runs
    have taken budget seconds together is not run again (quadratic string building in Lua and
    Tcl takes minutes a run); its median is then over fewer runs."""
    results = {key: Result() for key in paths}
    # One untimed run of each first: the first runs after a pause come out slower (caches, the
    # CPU's clock), and the median of a few runs does not always hide that.
    for interp in INTERPRETERS:
        if interp[0] in paths:
            try:
                run_once(command_for(interp, paths[interp[0]], qzv), timeout)
            except RuntimeError:
                pass  # the timed runs report it
    for _ in range(runs):
        for interp in INTERPRETERS:
            key = interp[0]
            if key not in paths or results[key].error:
                continue
            if budget is not None and sum(results[key].times) >= budget:
                continue
            try:
                seconds, output = run_once(command_for(interp, paths[key], qzv), timeout)
                results[key].times.append(seconds)
                results[key].outputs.add(output)
            except RuntimeError as error:
                results[key].error = str(error)
    return results


def fmt_time(result, runs):
    if result.error:
        return "error"
    seconds = result.median()
    if seconds is None:
        return "-"
    # A median over fewer runs than asked for (the time budget ran out) is marked.
    return f"{seconds:.3f}" + ("" if len(result.times) >= runs else f"({len(result.times)})")


def fmt_ratio(ours, theirs, key, missed, program, dialect):
    if ours is None or theirs is None:
        return "-"
    ratio = ours / theirs
    mark = ""
    if key in TARGETS and ratio > TARGETS[key]:
        mark = "!"
        missed.append(f"{program} ({dialect}): {ratio:.2f}x "
                      f"{dict((i[0], i[1]) for i in INTERPRETERS)[key]}"
                      f" (target at most {TARGETS[key]:.1f})")
    return f"{ratio:.2f}{mark}"


def check_outputs(results):
    """'ok' when every interpreter that ran printed one and the same checksum."""
    seen = {key: r.outputs for key, r in results.items() if r.times and not r.error}
    if not seen:
        return "-"
    if any(len(outs) != 1 for outs in seen.values()):
        return "MISMATCH (runs differ)"
    values = {next(iter(outs)) for outs in seen.values()}
    return "ok" if len(values) == 1 else "MISMATCH"


# An empty program of each of our dialects, for the start-up time.
EMPTY_PROGRAMS = {"pas": "begin\nend;\n", "vbs": "' empty\n"}


def strbuild_variant(pieces, directory, extension):
    """Our string-building program with another piece count, written to directory."""
    text = (PROGRAMS_DIR / f"strbuild.{extension}").read_text()
    changed, count = re.subn(rf"\b{STRBUILD_PIECES}\b", str(pieces), text)
    if count != 1:
        raise SystemExit(f"strbuild.{extension}: expected the piece count {STRBUILD_PIECES} once")
    path = Path(directory) / f"strbuild_{pieces}.{extension}"
    path.write_text(changed)
    return path


def linearity(runs, timeout, qzv, extension):
    """Median times of our string building at two sizes, less the time of an empty script, and
    the growth factor: about the size factor when linear, its square when quadratic."""
    with tempfile.TemporaryDirectory() as tmp:
        empty = Path(tmp) / f"empty.{extension}"
        empty.write_text(EMPTY_PROGRAMS[extension])
        sizes = [strbuild_variant(p, tmp, extension) for p in LINEARITY_PIECES]
        startup = measure({"qzv": empty}, runs, timeout, qzv)["qzv"]
        timed = [measure({"qzv": p}, runs, timeout, qzv)["qzv"] for p in sizes]
    for r in [startup] + timed:
        if r.error:
            return f"string building growth ({extension}) not measured: {r.error}"
    base = startup.median()
    small, large = (max(r.median() - base, 1e-9) for r in timed)
    size_factor = LINEARITY_PIECES[1] / LINEARITY_PIECES[0]
    growth = large / small
    # Halfway, on a log scale, between linear and quadratic growth.
    verdict = "linear" if growth < size_factor ** 1.5 else "NOT linear (target missed)"
    return (f"qzv string building ({extension}): {LINEARITY_PIECES[0]:,} pieces {small:.3f} s, "
            f"{LINEARITY_PIECES[1]:,} pieces {large:.3f} s (startup {base:.3f} s taken off); "
            f"{size_factor:g}x the pieces took {growth:.2f}x the time: {verdict}")


def main():
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("--qzv", required=True, help="the qzv-script executable")
    parser.add_argument("--runs", type=int, default=5, help="runs per program and interpreter "
                        "(default 5); the median is shown")
    parser.add_argument("--only", help="comma-separated program names (default: all)")
    parser.add_argument("--timeout", type=float, default=600.0,
                        help="seconds one run may take (default 600)")
    parser.add_argument("--budget", type=float, default=60.0,
                        help="after its runs of one program have taken this many seconds, an "
                        "interpreter is not run again for it (default 60)")
    parser.add_argument("--cpu", default="first",
                        help="the CPU every run is pinned to: a number, 'first' (the default: "
                        "the lowest one this process may use) or 'any' (not pinned)")
    args = parser.parse_args()
    if args.runs < 1:
        parser.error("--runs must be at least 1")
    # On a shared machine the CPUs may run at different speeds (a neighbour on one core): with
    # every interpreter on the same CPU, a ratio compares them under the same conditions.
    cpu_note = "not pinned to a CPU"
    if args.cpu != "any":
        allowed = sorted(os.sched_getaffinity(0))
        try:
            cpu = allowed[0] if args.cpu == "first" else int(args.cpu)
        except ValueError:
            parser.error(f"--cpu: a number, 'first' or 'any', not '{args.cpu}'")
        if cpu not in allowed:
            parser.error(f"--cpu {cpu}: this process may use CPUs {allowed}")
        os.sched_setaffinity(0, {cpu})  # the interpreters started from here inherit it
        cpu_note = f"all runs on CPU {cpu}"

    programs = PROGRAMS
    if args.only:
        wanted = [n.strip() for n in args.only.split(",") if n.strip()]
        unknown = [n for n in wanted if n not in dict(PROGRAMS)]
        if unknown:
            parser.error(f"unknown program(s): {', '.join(unknown)}; "
                         f"known: {', '.join(p for p, _ in PROGRAMS)}")
        programs = [p for p in PROGRAMS if p[0] in wanted]

    print(f"Load average at start: {' '.join(f'{x:.2f}' for x in os.getloadavg())} "
          f"({os.cpu_count()} CPUs); {args.runs} run(s) each, median wall seconds; "
          f"{cpu_note}.")
    others = [i for i in INTERPRETERS if i[0] not in OURS]
    captions = {"qzv": "Pas", "qzvb": "VB"}
    header = (["program"] + [i[1] for i in INTERPRETERS]
              + [f"{captions[o]}/{i[1].split()[0]}" for o in OURS for i in others] + ["checksum"])
    rows, notes, missed = [], [], []
    for name, title in programs:
        paths = {i[0]: PROGRAMS_DIR / f"{name}.{i[3]}" for i in INTERPRETERS}
        results = measure(paths, args.runs, args.timeout, args.qzv, args.budget)
        row = [name] + [fmt_time(results[i[0]], args.runs) for i in INTERPRETERS]
        row += [fmt_ratio(results[o].median(), results[i[0]].median(), i[0], missed, name,
                          captions[o])
                for o in OURS for i in others]
        row.append(check_outputs(results))
        rows.append(row)
        print(f"  {name}: {title} ... done", file=sys.stderr, flush=True)
        for interp in INTERPRETERS:
            r = results[interp[0]]
            if r.error:
                notes.append(f"{name} ({interp[1]}): {r.error}")
        if row[-1].startswith("MISMATCH"):
            outs = "; ".join(f"{i[1]}: {' / '.join(sorted(results[i[0]].outputs))}"
                             for i in INTERPRETERS if results[i[0]].outputs)
            notes.append(f"{name}: checksums differ - {outs}")

    widths = [max(len(str(r[c])) for r in [header] + rows) for c in range(len(header))]
    print()
    for r in [header, ["-" * w for w in widths]] + rows:
        print("  ".join(str(v).ljust(w) if c == 0 or c == len(r) - 1 else str(v).rjust(w)
                        for c, (v, w) in enumerate(zip(r, widths))).rstrip())
    print()
    if "strbuild" in dict(programs):
        for interp in INTERPRETERS:
            if interp[0] in OURS:
                print(linearity(args.runs, args.timeout, args.qzv, interp[3]))
    for note in notes:
        print(f"note: {note}")
    if any("(" in cell for r in rows for cell in r[1:len(INTERPRETERS) + 1]):
        print("time(n): median of only n runs; the interpreter's time budget ran out")
    if missed:
        print("Targets missed (marked !):")
        for m in missed:
            print(f"  {m}")
    print(f"Load average at end: {' '.join(f'{x:.2f}' for x in os.getloadavg())}")
    return 1 if any(r[-1].startswith("MISMATCH") for r in rows) else 0


if __name__ == "__main__":
    sys.exit(main())
