#!/usr/bin/env bash
# Whole-file highlighting as whole processes writing HTML: qzv-script --highlight against
# KSyntaxHighlighting's command-line highlighter, on the same generated 100,000-line Pascal file,
# and on that file behind a comment that never ends (no "}" after a "{" on the first line).
# Median of 3 runs each; prints both times and the ratio (above 1: qzv-script is faster), and
# qzv-script's peak memory for each file.
#
#   bench/editor/compare_highlight.sh            # Release build in build/release
#   BUILD_DIR=/path/to/build bench/editor/compare_highlight.sh
set -euo pipefail
root=$(cd "$(dirname "${BASH_SOURCE[0]}")/../.." && pwd)
build=${BUILD_DIR:-$root/build/release}
lines=${LINES_COUNT:-100000}
runs=3

# Configured like scripts/studio.sh; only the runner is built.
if [ ! -f "$build/build.ninja" ]; then
    cmake -S "$root" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Release -DQZV_BUILD_TESTS=OFF
fi
cmake --build "$build" --target qzv-script -j2
runner="$build/cli/qzv-script"

if ! dpkg -s libkf5syntaxhighlighting-tools >/dev/null 2>&1; then
    if [ "$(id -u)" -eq 0 ]; then sudo=""; else sudo="sudo"; fi
    $sudo apt-get install -y --no-install-recommends libkf5syntaxhighlighting-tools
fi
# The binary's name changed between releases: take the one the package ships.
kate=$(dpkg -L libkf5syntaxhighlighting-tools | grep -E '/bin/(kate-syntax-highlighter|ksyntaxhighlighter5)$' | head -n1)
if [ -z "$kate" ]; then
    echo "libkf5syntaxhighlighting-tools ships no highlighter binary" >&2
    exit 1
fi

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
big="$work/big.pas"
# 20-line routines with comments, strings, numbers and nested blocks, as in the parser's bench.
awk -v lines="$lines" 'BEGIN {
    for (i = 0; n < lines; ++i) {
        printf "{ Routine %d: sums the values\n  and reports them }\n", i
        printf "procedure Report%d(const Values: array of Integer; Caption: string);\n", i
        print "var"
        print "  I, Total: Integer;"
        print "begin"
        print "  Total := $FF + 1.5e3; // start value"
        print "  for I := 0 to High(Values) do"
        print "  begin"
        print "    if Values[I] > 0 then"
        print "      Total := Total + Values[I]"
        print "    else"
        print "      Writeln(\x27Skipped \x27\x27\x27, I, \x27\x27\x27\x27#13#10);"
        print "  end;"
        print "  try"
        print "    Writeln(Caption, \x27: \x27, Total);"
        print "  except"
        print "    on E: Exception do Writeln(\x27Error (* not a comment *)\x27);"
        print "  end;"
        print "end;"
        n += 20
    }
}' > "$big"

# Median wall time in seconds of $runs runs of the command.
median() {
    local times=() start end
    for _ in $(seq "$runs"); do
        start=$(date +%s.%N)
        "$@" > /dev/null
        end=$(date +%s.%N)
        times+=("$(echo "$end - $start" | bc)")
    done
    printf '%s\n' "${times[@]}" | sort -n | sed -n "$(( (runs + 1) / 2 ))p"
}

# Both must have produced HTML, or the times compare nothing.
# (Through files: grep -q would stop reading early and fail the writer under pipefail.)
"$runner" --highlight "$big" --format html > "$work/ours.html"
"$kate" -f html -s Pascal "$big" > "$work/theirs.html"
grep -q '<span style=' "$work/ours.html" || { echo "qzv-script wrote no HTML" >&2; exit 1; }
grep -q '<span' "$work/theirs.html" || { echo "$kate wrote no HTML" >&2; exit 1; }

open="$work/open.pas"
{ echo "{"; tr -d '}' < "$big"; } > "$open"

# Peak resident memory of one run, in MB.
peak() {
    /usr/bin/time -f '%M' "$@" 2>&1 >/dev/null | tail -n1 | awk '{ printf "%.0f", $1 / 1024 }'
}

compare() {
    local file=$1 qzv ksh
    qzv=$(median "$runner" --highlight "$file" --format html)
    ksh=$(median "$kate" -f html -s Pascal "$file")
    echo "file: $(basename "$file"), $(wc -l < "$file") lines, $(wc -c < "$file") bytes; load average: $(cut -d' ' -f1-3 /proc/loadavg)"
    printf 'qzv-script --highlight:    %.3f s (median of %d), peak %s MB\n' "$qzv" "$runs" "$(peak "$runner" --highlight "$file" --format html)"
    printf '%-26s %.3f s (median of %d)\n' "$(basename "$kate"):" "$ksh" "$runs"
    printf 'ratio (theirs / ours):     %.2f\n' "$(echo "scale=4; $ksh / $qzv" | bc)"
}

compare "$big"
compare "$open"
