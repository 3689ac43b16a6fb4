#!/usr/bin/env bash
# Runs the libFuzzer targets of tools/fuzz one after another, each for a given time.
#
#   scripts/fuzz.sh [SECONDS_PER_TARGET] [TARGET...]     fuzz (default 60 s, every target)
#   scripts/fuzz.sh --merge [TARGET...]                  fold the seeds from the tests and what
#                                                        the runs found into the committed corpus
#   scripts/fuzz.sh --open [TARGET...]                   replay the reproducers still open
#
# QZV_FUZZ_RUNS=N also ends each target after N inputs (whichever of time and inputs comes first),
# so a loaded machine still fuzzes every target to the same depth given enough time.
#
# Builds build/fuzz with clang (ASan, UBSan, coverage). New inputs go to build/fuzz/work/<target>,
# crashes, hangs and out-of-memory inputs to build/fuzz/artifacts/<target>. Prints per target
# the inputs run, the coverage reached (cov: edges, ft: features) and what was found; the same
# lines are appended to build/fuzz/summary.txt. Runs at low priority (nice 10).
set -euo pipefail
source "$(dirname "${BASH_SOURCE[0]}")/common.sh"
QZV_PACKAGES+=(clang-14 libclang-rt-14-dev python3)
qzv_install_packages

ALL_TARGETS=(pas_compile pas_run form_text form_binary form_load highlight scheme_syntax scheme_attrs project layout)
fuzz_dir="$QZV_ROOT/tools/fuzz"
build="$QZV_ROOT/build/fuzz"

mode=fuzz
case "${1:-}" in
--merge) mode=merge; shift ;;
--open) mode=open; shift ;;
esac
seconds=60
if [ "$mode" = fuzz ] && [[ "${1:-}" =~ ^[0-9]+$ ]]; then
    seconds=$1
    shift
fi
targets=("$@")
[ ${#targets[@]} -eq 0 ] && targets=("${ALL_TARGETS[@]}")

# Input size and dictionary per target.
max_len() {
    case $1 in
    pas_compile | pas_run) echo 1024 ;;
    highlight | project) echo 4096 ;;
    *) echo 8192 ;;
    esac
}
dict() {
    case $1 in
    pas_*) echo "$fuzz_dir/dict/pascal.dict" ;;
    form_*) echo "$fuzz_dir/dict/form.dict" ;;
    scheme_* | project | layout) echo "$fuzz_dir/dict/xml.dict" ;;
    highlight) echo "$fuzz_dir/dict/pascal.dict" ;;
    esac
}

CC=${CC:-clang-14} CXX=${CXX:-clang++-14} qzv_configure "$build" -DCMAKE_BUILD_TYPE=Debug \
    "-DCMAKE_CXX_FLAGS_DEBUG=-O2 -g" -DQZV_FUZZ=ON -DQZV_BUILD_TESTS=OFF -DQZV_BUILD_BENCH=OFF
nice -n 10 cmake --build "$build" -j 2 --target "${targets[@]/#/fuzz_}"

export ASAN_OPTIONS=${ASAN_OPTIONS:-allocator_may_return_null=1:detect_leaks=1}
export UBSAN_OPTIONS=${UBSAN_OPTIONS:-print_stacktrace=1:halt_on_error=1}
export QT_QPA_PLATFORM=offscreen

for t in "${targets[@]}"; do
    exe="$build/tools/fuzz/fuzz_$t"
    corpus="$fuzz_dir/corpus/$t"
    work="$build/work/$t"
    artifacts="$build/artifacts/$t"
    mkdir -p "$corpus" "$work" "$artifacts"
    common=(-max_len="$(max_len "$t")" -dict="$(dict "$t")" -rss_limit_mb=2048 -timeout=10)
    case $mode in
    merge)
        seeds=$(mktemp -d)
        python3 "$fuzz_dir/seeds.py" "$seeds"
        merged=$(mktemp -d)
        nice -n 10 "$exe" "${common[@]}" -merge=1 "$merged" "$corpus" "$work" "$seeds/$t" \
            >"$build/merge-$t.log" 2>&1 || { tail -20 "$build/merge-$t.log"; exit 1; }
        rm -rf "$corpus" && mv "$merged" "$corpus" && chmod 755 "$corpus"
        rm -rf "$seeds"
        echo "$t: $(ls "$corpus" | wc -l) inputs, $(du -sk "$corpus" | cut -f1) KB"
        ;;
    open)
        shopt -s nullglob
        inputs=("$fuzz_dir/regressions/$t/open"/*)
        shopt -u nullglob
        [ ${#inputs[@]} -gt 0 ] && { nice -n 10 "$exe" "${common[@]}" "${inputs[@]}" || true; }
        ;;
    fuzz)
        log="$build/fuzz-$t.log"
        before=$(ls "$artifacts" | wc -l)
        status=0
        runs=()
        [ -n "${QZV_FUZZ_RUNS:-}" ] && runs=(-runs="$QZV_FUZZ_RUNS")
        nice -n 10 "$exe" "${common[@]}" "${runs[@]}" -max_total_time="$seconds" -print_final_stats=1 \
            -artifact_prefix="$artifacts/" "$work" "$corpus" >"$log" 2>&1 || status=$?
        execs=$(sed -n 's/^stat::number_of_executed_units: *//p' "$log" | tail -1)
        took=$(sed -n 's/^Done [0-9]* runs in \([0-9]*\) second.*/\1/p' "$log" | tail -1)
        cov=$(grep -oE 'cov: [0-9]+ ft: [0-9]+' "$log" | tail -1)
        found=$(( $(ls "$artifacts" | wc -l) - before ))
        result="ok"
        if [ "$status" -ne 0 ] || [ "$found" -gt 0 ]; then
            what=$(grep -m1 -oE 'ERROR: (AddressSanitizer|UndefinedBehaviorSanitizer|LeakSanitizer|libFuzzer): [^ ]+( [^ ]+)?|runtime error: .*|fuzz invariant broken: .*' "$log" || true)
            result="FOUND ${what:-exit $status} -> $(ls -t "$artifacts" | head -1) (log: $log)"
        fi
        line="$(date -u +%FT%TZ) $t: ${execs:-0} inputs in ${took:-?}s, ${cov:-cov: ?}, $result"
        echo "$line"
        echo "$line" >>"$build/summary.txt"
        ;;
    esac
done
