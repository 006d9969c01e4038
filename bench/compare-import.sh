#!/usr/bin/env bash
# Whole processes side by side, with hyperfine: importing a picture (the whole
# conversion of a PNG or a JPEG, headless, to exit 0 without a question)
# against netpbm decoding the same file alone (`pngtopnm`, `jpegtopnm`, output
# thrown away); then the peak resident memory of each.
#
#   bench/compare-import.sh [BUILD_DIR] [MIN_RUNS]
#
# BUILD_DIR (default build) holds pixmar and its decoder modules; a Release build
# gives the figures worth quoting. The pictures: ImageMagick's plasma, 640 x 480
# as an RGB PNG and 4000 x 3000 as a JPEG of quality 90, the size of a phone's
# photo.
set -euo pipefail
cd "$(dirname "$0")/.."
build=$(cd "${1:-build}" && pwd)
runs=${2:-50}
for tool in hyperfine pngtopnm jpegtopnm convert; do
  command -v "$tool" >/dev/null || { echo "$tool manque (scripts/install-deps.sh --tests)" >&2; exit 1; }
done
[[ -x /usr/bin/time ]] || { echo "/usr/bin/time manque (scripts/install-deps.sh --tests)" >&2; exit 1; }

dir=$(mktemp -d)
trap 'rm -rf "$dir"' EXIT
convert -seed 11 -size 640x480 plasma: -type TrueColor "PNG24:$dir/photo.png"
convert -seed 12 -size 4000x3000 plasma: -quality 90 "$dir/photo.jpg"
cd "$dir"

declare -A wall cpu
measure() {  # KEY COMMAND
  local key=$1 command=$2
  hyperfine -N --style none --warmup 5 --min-runs "$runs" --output null \
    --export-csv times.csv "$command" >/dev/null 2>hyperfine.log ||
    { cat hyperfine.log >&2; exit 1; }
  # command,mean,stddev,median,user,system,min,max (seconds)
  IFS=, read -r _ mean _ _ user system _ _ < <(tail -n 1 times.csv)
  wall[$key]=$mean
  cpu[$key]=$(awk -v u="$user" -v s="$system" 'BEGIN { print u + s }')
}

# name|pixmar's arguments|the netpbm decoder of the same file
cases=("PNG 640 x 480|photo.png /c /a|pngtopnm photo.png"
       "JPEG 4000 x 3000|photo.jpg /c /a|jpegtopnm photo.jpg"
       "JPEG 4000 x 3000, /4|photo.jpg /4 /c /a|jpegtopnm photo.jpg")
printf '%-28s %10s %9s %10s %9s %8s %8s\n' "" "pixmar ms" "CPU ms" "netpbm ms" "CPU ms" "rapport" "CPU"
for entry in "${cases[@]}"; do
  IFS='|' read -r name arguments decoder <<<"$entry"
  "$build/pixmar" $arguments </dev/null >/dev/null 2>errors ||
    { echo "échec : pixmar $arguments" >&2; cat errors >&2; exit 1; }
  measure "pixmar:$name" "$build/pixmar $arguments"
  measure "netpbm:$name" "$decoder"
  awk -v n="$name" -v w="${wall[pixmar:$name]}" -v c="${cpu[pixmar:$name]}" \
      -v pw="${wall[netpbm:$name]}" -v pc="${cpu[netpbm:$name]}" \
      'BEGIN { printf "%-28s %10.2f %9.2f %10.2f %9.2f %8.2f %8.2f\n", n, w * 1000, c * 1000, pw * 1000, pc * 1000, w / pw, c / pc }'
done

echo
echo "Mémoire résidente maximale (Kio) :"
for entry in "${cases[@]}"; do
  IFS='|' read -r name arguments decoder <<<"$entry"
  /usr/bin/time -f '%M' -o rss-pixmar "$build/pixmar" $arguments </dev/null >/dev/null 2>&1
  /usr/bin/time -f '%M' -o rss-netpbm $decoder >/dev/null 2>&1
  printf '  %-28s pixmar %7s   %s %7s\n' "$name" "$(cat rss-pixmar)" "${decoder%% *}" "$(cat rss-netpbm)"
done
