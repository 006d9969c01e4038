#!/usr/bin/env bash
# Builds the fuzz targets with clang and runs every one of them (every
# executable named *_fuzz in the fuzz build) for a bounded time, each from a
# copy of its seed corpus fuzz/corpus/<name>/, with the inputs of
# fuzz/regressions/<name>/ when there are some, and with its dictionary
# fuzz/<name>.dict when there is one; the repository is not changed. Fails when
# a target reports a crash, a sanitizer error, a leak, a timeout or a broken
# rule; the input that shows it is kept in <build>/findings/<name>/.
#
#   scripts/fuzz.sh             60 s in all, shared evenly between the targets
#
# A target is any executable of the fuzz build named *_fuzz (fuzz/CMakeLists.txt
# declares them with pixmar_fuzz_target). libFuzzer first runs every input it
# is given, the corpus and the regressions, under the sanitizers: that is where
# scripts/test.sh replays them. A long campaign by hand is in README.md ("A long
# campaign"); what each one found, in docs/FUZZING.md.
#
# Settings, from the environment:
#   FUZZ_SECONDS=60             the time for all the targets together
#   FUZZ_JOBS=$(nproc)          compile jobs of the fuzz build
#   FUZZ_FORK=0                 processes per target (libFuzzer's -fork), 0 for one in-process run
#   FUZZ_SANITIZERS=address,undefined
#   FUZZ_BUILD=build-fuzz       the build folder (one per set of sanitizers)
#   FUZZ_KEEP=                  a folder to keep the grown corpora in, <FUZZ_KEEP>/<name>/
set -euo pipefail
cd "$(dirname "$0")/.."
seconds=${FUZZ_SECONDS:-60}
fork=${FUZZ_FORK:-0}
sanitizers=${FUZZ_SANITIZERS:-address,undefined}
build=${FUZZ_BUILD:-build-fuzz}
jobs=${FUZZ_JOBS:-$(nproc)}
keep=${FUZZ_KEEP:-}

mkdir -p "$build"
cmake -S . -B "$build" -DCMAKE_CXX_COMPILER=clang++ -DCMAKE_BUILD_TYPE=RelWithDebInfo \
  -DPIXMAR_FUZZ=ON -DPIXMAR_FUZZ_SANITIZERS="$sanitizers" -DPIXMAR_WERROR=ON \
  -DPIXMAR_TESTS=OFF -DPIXMAR_BENCHMARKS=OFF >"$build/configure.log" ||
  { cat "$build/configure.log" >&2; exit 1; }
cmake --build "$build" --target fuzz_targets -j"$jobs"

mapfile -t targets < <(find "$build" -path "$build/CMakeFiles" -prune -o \
  -type f -perm -u+x -name '*_fuzz' -print | sort)
if ((${#targets[@]} == 0)); then
  echo "Aucune cible de fuzzing dans $build." >&2
  exit 1
fi
share=$((seconds / ${#targets[@]}))
((share > 0)) || share=1

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
failed=0
for target in "${targets[@]}"; do
  name=$(basename "$target")
  corpus="$work/$name"
  mkdir -p "$corpus" "$build/findings/$name"
  [[ -d fuzz/corpus/$name ]] && cp -r "fuzz/corpus/$name/." "$corpus/"
  # The inputs earlier campaigns found faults with seed the run as well; they
  # are read only (libFuzzer writes new inputs into the first folder alone).
  inputs=("$corpus")
  [[ -d fuzz/regressions/$name ]] && inputs+=("fuzz/regressions/$name")
  args=(-max_total_time="$share" -timeout=30 -print_final_stats=1
        -artifact_prefix="$build/findings/$name/")
  [[ -f fuzz/$name.dict ]] && args+=(-dict="fuzz/$name.dict")
  ((fork > 0)) && args+=(-fork="$fork")
  log="$build/findings/$name.log"
  echo "== $name: ${share} s from $(find "${inputs[@]}" -type f | wc -l) seeds"
  if "$target" "${args[@]}" "${inputs[@]}" >"$log" 2>&1; then
    # libFuzzer's closing figures: executions, rate, coverage.
    grep -E '^stat::(number_of_executed_units|average_exec_per_sec|new_units_added|peak_rss_mb)' "$log" || true
    grep -E '(DONE|INITED) +cov:' "$log" | tail -1 || true
  else
    echo "$name: finding, see $log and $build/findings/$name/" >&2
    grep -E -A40 'ERROR|Broken rule|deadly signal|timeout' "$log" | head -80 >&2 || tail -40 "$log" >&2
    failed=1
  fi
  if [[ -n $keep ]]; then
    mkdir -p "$keep/$name"
    cp -r "$corpus/." "$keep/$name/"
  fi
done
exit "$failed"
