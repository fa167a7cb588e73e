#!/usr/bin/env bash
# The benchmark suite: builds the benchmarks and the register generator, generates (once per
# seed) registers of 1,000, 10,000 and 50,000 households under bench/data/, runs every
# benchmark of bench/ and writes one table into docs/BENCHMARKS.md (operation, size, our time,
# the comparison's time, the ratio, the peak memory, the target of bench/targets.tsv and
# whether it was met), headed by the date, the commit, the sizes and the machine's load. The
# convention the benchmarks follow is in bench/README.md.
#
#   bash bench/run.sh                  everything
#   BENCH_SIZES="1000" bash bench/run.sh   smaller registers only
#   BENCH_ONLY="dbf_read sql_engine"   only these benchmarks (names without "bench_")
#   BENCH_BUILD=DIR                    build folder (default build-bench)
#   BENCH_SEED=S                       generator seed (default 1)
#   BENCH_TIMEOUT=SECONDS              limit for one benchmark run (default 600)
#   BENCH_JOBS=N                       parallel build jobs (default 3)
#   BENCH_RENDER=FILE                  only write the table again from a run's results file
#                                      (bench/data/results-<time>.tsv), e.g. after a target changed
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
RESULTS=$DATA/results-$STAMP.tsv
DOC=$ROOT/docs/BENCHMARKS.md
export QT_QPA_PLATFORM=offscreen

# The table from a results file: its first line is the table's heading.
render() {
    python3 "$ROOT/bench/table.py" <(tail -n +2 "$1") "$ROOT/bench/targets.tsv" "$DOC" "$(head -1 "$1")"
}
if [ -n "${BENCH_RENDER:-}" ]; then
    render "$BENCH_RENDER"
    echo "table written into $DOC" >&2
    exit 0
fi

mkdir -p "$DATA"
: > "$LOG"
: > "$RESULTS.rows"
say() { echo "$*" | tee -a "$LOG" >&2; }
started=$(date +%s)
load_before=$(cut -d' ' -f1-3 /proc/loadavg)
# The commit measured: the sources as the run found them.
commit=$(git -C "$ROOT" rev-parse --short HEAD 2>/dev/null || echo unknown)
if [ -n "$(git -C "$ROOT" status --porcelain -- . ':!docs/BENCHMARKS.md' 2>/dev/null)" ]; then
    commit="$commit with uncommitted changes"
fi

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
        printf '%s: does not build\t-\t-\t-\t-\n' "$n" >>"$RESULTS.rows"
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
        printf 'generate register (cached)\t%s\t%s\t-\t-\n' "$size" "$secs" >>"$RESULTS.rows"
    else
        say "== generating a register of $size households into $dir"
        rm -rf "$dir" "$dir.part" "$dir.generated"
        t0=$(date +%s.%N)
        if "$BUILD/bin/genregister" --households "$size" --seed "$SEED" --out "$dir.part" >>"$LOG" 2>&1; then
            secs=$(awk -v a="$t0" -v b="$(date +%s.%N)" 'BEGIN { printf "%.1f", b - a }')
            mv "$dir.part" "$dir"
            echo "$secs" >"$dir.generated"
            printf 'generate register\t%s\t%s\t-\t-\n' "$size" "$secs" >>"$RESULTS.rows"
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
        # Each figure with the peak memory the benchmark printed for it ("peak memory <operation
        # or the start of it>: N MB"), the longest such name that begins the operation's.
        echo "$out" | awk -F'\t' '
            /^peak memory .*: [0-9.]+ MB$/ {
                line = $0; sub(/^peak memory /, "", line)
                at = match(line, /: [0-9.]+ MB$/)
                value = substr(line, at + 2); sub(/ MB$/, "", value)
                peaks[substr(line, 1, at - 1)] = value
                next
            }
            /^RESULT\t/ { rows[++n] = $0 }
            END {
                for (i = 1; i <= n; ++i) {
                    split(rows[i], f, "\t")
                    best = "-"; longest = 0
                    for (name in peaks)
                        if (index(f[2], name) == 1 && length(name) > longest) { best = peaks[name]; longest = length(name) }
                    printf "%s\t%s\t%s\t%s\t%s\n", f[2], f[3], f[4], f[5], best
                }
            }' >>"$RESULTS.rows"
        if [ $rc -ne 0 ]; then
            say "bench_$n ended with code $rc"
            printf '%s: failed (code %s)\t%s\t-\t-\t-\n' "$n" "$rc" "$(basename "${dir:--}")" >>"$RESULTS.rows"
        elif ! echo "$out" | grep -qP '^RESULT\t'; then
            printf '%s: no RESULT lines\t-\t-\t-\t-\n' "$n" >>"$RESULTS.rows"
        fi
    done
done

# ---------------------------------------------------------------- the table
ended=$(date +%s)
others=""
if [ ${#unconventional[@]} -gt 0 ]; then
    others=" Run once on their own data (no --data): ${unconventional[*]}."
fi
{
    echo "Run of $(date -u -d "@$started" '+%Y-%m-%d %H:%M') UTC, commit $commit, registers of $SIZES households (seed $SEED), $(nproc) cores, load $load_before at the start and $(cut -d' ' -f1-3 /proc/loadavg) at the end, $((ended - started)) s in all.$others"
    cat "$RESULTS.rows"
} >"$RESULTS"
rm -f "$RESULTS.rows"
render "$RESULTS"
say "table written into $DOC (results $RESULTS, log $LOG)"
