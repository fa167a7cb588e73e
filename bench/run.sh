#!/usr/bin/env bash
# The benchmark suite: builds the benchmarks and the register generator, generates (once per
# seed) registers of 1,000, 10,000 and 50,000 households under bench/data/, runs every
# benchmark of bench/ and prints one table: operation, size, our time, the comparison's time,
# the ratio. The convention the benchmarks follow is in bench/README.md.
#
#   bash bench/run.sh                  everything
#   BENCH_SIZES="1000" bash bench/run.sh   smaller registers only
#   BENCH_ONLY="dbf_read sql_engine"   only these benchmarks (names without "bench_")
#   BENCH_BUILD=DIR                    build folder (default build-bench)
#   BENCH_SEED=S                       generator seed (default 1)
#   BENCH_TIMEOUT=SECONDS              limit for one benchmark run (default 600)
#   BENCH_JOBS=N                       parallel build jobs (default 3)
set -uo pipefail

ROOT=$(cd "$(dirname "$0")/.." && pwd)
BUILD=${BENCH_BUILD:-$ROOT/build-bench}
SEED=${BENCH_SEED:-1}
SIZES=${BENCH_SIZES:-"1000 10000 50000"}
TIMEOUT=${BENCH_TIMEOUT:-600}
JOBS=${BENCH_JOBS:-3}
DATA=$ROOT/bench/data
STAMP=$(date -u +%Y%m%d-%H%M%S)
LOG=$DATA/run-$STAMP.log
TABLE=$DATA/results-$STAMP.md
RESULTS=$(mktemp)
trap 'rm -f "$RESULTS"' EXIT
export QT_QPA_PLATFORM=offscreen

mkdir -p "$DATA"
: > "$LOG"
say() { echo "$*" | tee -a "$LOG" >&2; }
started=$(date +%s)

# ---------------------------------------------------------------- build
# The backup archive is compared with Debian's pigz.
if ! command -v pigz >/dev/null 2>&1 && [ "$(id -u)" = 0 ] && command -v apt-get >/dev/null 2>&1; then
    say "== installing pigz"
    { apt-get install -y -qq pigz || { apt-get update -qq && apt-get install -y -qq pigz; }; } >>"$LOG" 2>&1 \
        || say "pigz could not be installed: the archive is compared with gzip only"
fi
names=()
for src in "$ROOT"/bench/*.cpp; do
    n=$(basename "$src" .cpp)
    if [ -n "${BENCH_ONLY:-}" ] && [[ " $BENCH_ONLY " != *" $n "* ]]; then
        continue
    fi
    names+=("$n")
done
say "== configure and build in $BUILD"
if [ ! -f "$BUILD/CMakeCache.txt" ]; then
    cmake -S "$ROOT" -B "$BUILD" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo >>"$LOG" 2>&1 \
        || { say "configure failed, see $LOG"; exit 1; }
else
    cmake -S "$ROOT" -B "$BUILD" >>"$LOG" 2>&1 || { say "configure failed, see $LOG"; exit 1; }
fi
cmake --build "$BUILD" --target genregister -j"$JOBS" >>"$LOG" 2>&1 \
    || { say "the generator does not build, see $LOG"; exit 1; }
built=()
for n in "${names[@]}"; do
    if cmake --build "$BUILD" --target "bench_$n" -j"$JOBS" >>"$LOG" 2>&1; then
        built+=("$n")
    else
        say "bench_$n does not build (see $LOG)"
        printf 'RESULT\t%s: does not build\t-\t-\t-\n' "$n" >>"$RESULTS"
    fi
done

# ---------------------------------------------------------------- registers
# A register is kept in bench/data/g<generator>-seed<S>-<N>/ once complete, <generator> being
# a digest of the generator's source, so a changed generator makes new registers. The file
# beside it, <folder>.generated, holds the seconds its generation took (nothing is added inside
# the data folder, which must stay as the program would have it).
GEN=$(cat "$ROOT"/bench/gen/*.cpp "$ROOT"/bench/gen/*.h | sha1sum | cut -c1-8)
folders=()
for size in $SIZES; do
    dir=$DATA/g$GEN-seed$SEED-$size
    for old in "$DATA"/g*-seed"$SEED"-"$size"; do
        if [ -d "$old" ] && [ "$old" != "$dir" ]; then
            say "== removing $old (made by another version of the generator)"
            rm -rf "$old" "$old.generated"
        fi
    done
    if [ -f "$dir.generated" ] && [ -d "$dir" ]; then
        secs=$(cat "$dir.generated")
        say "== register of $size households: cached in $dir (generated in ${secs}s)"
        printf 'RESULT\tgenerate register (cached)\t%s\t%s\t-\n' "$size" "$secs" >>"$RESULTS"
    else
        say "== generating a register of $size households into $dir"
        rm -rf "$dir" "$dir.part" "$dir.generated"
        t0=$(date +%s.%N)
        if "$BUILD/bin/genregister" --households "$size" --seed "$SEED" --out "$dir.part" >>"$LOG" 2>&1; then
            secs=$(awk -v a="$t0" -v b="$(date +%s.%N)" 'BEGIN { printf "%.1f", b - a }')
            mv "$dir.part" "$dir"
            echo "$secs" >"$dir.generated"
            printf 'RESULT\tgenerate register\t%s\t%s\t-\n' "$size" "$secs" >>"$RESULTS"
        else
            say "generation of $size households failed, see $LOG"
            rm -rf "$dir.part"
            continue
        fi
    fi
    folders+=("$dir")
done

# ---------------------------------------------------------------- benchmarks
# A benchmark that takes --data runs once per register; one that does not yet runs once
# as it is, and its RESULT lines (if any) are kept all the same.
unconventional=()
for n in "${built[@]}"; do
    exe=$BUILD/bench/bench_$n
    if grep -q -- '--data' "$ROOT/bench/$n.cpp"; then
        runs=("${folders[@]}")
    else
        runs=("")
        unconventional+=("$n")
    fi
    for dir in "${runs[@]}"; do
        if [ -n "$dir" ]; then
            say "== bench_$n --data $dir"
            args=(--data "$dir")
        else
            say "== bench_$n (takes no --data yet)"
            args=()
        fi
        out=$(timeout "$TIMEOUT" "$exe" "${args[@]}" 2>>"$LOG")
        rc=$?
        echo "$out" >>"$LOG"
        echo "$out" | grep -P '^RESULT\t' >>"$RESULTS"
        if [ $rc -ne 0 ]; then
            say "bench_$n ended with code $rc"
            printf 'RESULT\t%s: failed (code %s)\t%s\t-\t-\n' "$n" "$rc" "$(basename "${dir:--}")" >>"$RESULTS"
        elif ! echo "$out" | grep -qP '^RESULT\t'; then
            printf 'RESULT\t%s: no RESULT lines\t-\t-\t-\n' "$n" >>"$RESULTS"
        fi
    done
done

# ---------------------------------------------------------------- the table
ended=$(date +%s)
{
    echo "Run of $(date -u '+%Y-%m-%d %H:%M') UTC, seed $SEED, $(nproc) cores, load $(cut -d' ' -f1-3 /proc/loadavg), suite $((ended - started)) s"
    echo
    echo "| operation | size | ours (s) | comparison (s) | ratio |"
    echo "|---|---|---|---|---|"
    awk -F'\t' '{
        ratio = "-"
        if ($4 ~ /^[0-9.eE+-]+$/ && $5 ~ /^[0-9.eE+-]+$/ && $5 + 0 > 0) ratio = sprintf("%.2fx", $4 / $5)
        printf "| %s | %s | %s | %s | %s |\n", $2, $3, $4, $5, ratio
    }' "$RESULTS"
    if [ ${#unconventional[@]} -gt 0 ]; then
        echo
        echo "Benchmarks that take no --data yet (run once on their own data): ${unconventional[*]}"
    fi
} | tee "$TABLE"
say "table: $TABLE   log: $LOG"
