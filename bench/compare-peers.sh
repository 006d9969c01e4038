#!/usr/bin/env bash
# Whole processes side by side, with hyperfine: each conversion of both programs
# against copying its picture (`cat picture.bmp > copy`) and against the decoding
# that a peer pipeline starts with (`bmptopnm picture.bmp | ppmtopgm`, netpbm).
# Every case runs headless to exit 0 without a question. Then the peak resident
# memory of a headless and of a terminal run, and the sizes of the programs.
#
#   bench/compare-peers.sh [BUILD_DIR] [MIN_RUNS]
#
# BUILD_DIR (default build) holds pixmar, pixmar-mono and make-levels-picture;
# a Release build gives the figures worth quoting.
set -euo pipefail
cd "$(dirname "$0")/.."
build=$(cd "${1:-build}" && pwd)
runs=${2:-200}
for tool in hyperfine bmptopnm ppmtopgm convert script; do
  command -v "$tool" >/dev/null || { echo "$tool manque (scripts/install-deps.sh --tests)" >&2; exit 1; }
done
[[ -x /usr/bin/time ]] || { echo "/usr/bin/time manque (scripts/install-deps.sh --tests)" >&2; exit 1; }

dir=$(mktemp -d)
trap 'rm -rf "$dir"' EXIT
cp samples/sample.bmp "$dir/sample.bmp"
# The pictures: final levels only (each program's own), and ImageMagick's
# 640 x 480 logo in 256 colours as ImageMagick writes it.
"$build/make-levels-picture" 640 480 "$dir/levels.bmp" 0 1 254 255
"$build/make-levels-picture" 640 480 "$dir/levels2.bmp" 0 255
convert logo: -colors 256 -compress None "BMP3:$dir/logo.bmp"
cd "$dir"

# Each command measured on its own: the programs and `cat` started directly
# (`cat` with its output to the file "copy", which is `cat picture.bmp > copy`),
# the netpbm pipeline through the shell, whose start-up hyperfine subtracts.
declare -A wall cpu
measure() {  # KEY SHELL|DIRECT OUTPUT COMMAND
  local key=$1 mode=$2 output=$3 command=$4 options=(-N)
  [[ $mode == shell ]] && options=()
  hyperfine "${options[@]}" --style none --warmup 20 --min-runs "$runs" --output "$output" \
    --export-csv times.csv "$command" >/dev/null 2>hyperfine.log ||
    { cat hyperfine.log >&2; exit 1; }
  # command,mean,stddev,median,user,system,min,max (seconds)
  IFS=, read -r _ mean _ _ user system _ _ < <(tail -n 1 times.csv)
  wall[$key]=$mean
  cpu[$key]=$(awk -v u="$user" -v s="$system" 'BEGIN { print u + s }')
}

pictures=(sample levels levels2 logo)
for picture in "${pictures[@]}"; do
  measure "cat:$picture" direct ./copy "cat $picture.bmp"
  measure "pnm:$picture" shell null "bmptopnm $picture.bmp | ppmtopgm"
done

# name|arguments|the picture whose references the case is compared with
cases=()
for program in pixmar pixmar-mono; do
  levels=levels
  [[ $program == pixmar-mono ]] && levels=levels2  # its final levels are 0 and 255
  cases+=("$program (bannière)|$program||sample"
          "$program sample /c /a (320 x 200)|$program|sample /c /a|sample"
          "$program $levels /4 /p (640 x 480, niveaux finals)|$program|$levels /4 /p|$levels"
          "$program logo /4 /c /a /p (640 x 480, 256 couleurs)|$program|logo /4 /c /a /p|logo")
done

printf '%-54s %9s %8s %7s %7s %8s %8s\n' "" "temps ms" "CPU ms" "/cat" "CPU/cat" "/netpbm" "CPU/pnm"
for entry in "${cases[@]}"; do
  IFS='|' read -r name program arguments ref <<<"$entry"
  # Every case must run to exit 0 without a question.
  "$build/$program" $arguments </dev/null >/dev/null 2>errors ||
    { echo "échec : $program $arguments" >&2; cat errors >&2; exit 1; }
  measure "$name" direct null "$build/$program $arguments"
  awk -v n="$name" -v w="${wall[$name]}" -v c="${cpu[$name]}" \
      -v cw="${wall[cat:$ref]}" -v cc="${cpu[cat:$ref]}" \
      -v pw="${wall[pnm:$ref]}" -v pc="${cpu[pnm:$ref]}" \
      'BEGIN { printf "%-54s %9.3f %8.3f %7.2f %7.2f %8.2f %8.2f\n", n, w * 1000, c * 1000, w / cw, c / cc, w / pw, c / pc }'
done
for picture in "${pictures[@]}"; do
  awk -v n="cat $picture.bmp > copy" -v w="${wall[cat:$picture]}" -v c="${cpu[cat:$picture]}" \
      'BEGIN { printf "%-54s %9.3f %8.3f\n", n, w * 1000, c * 1000 }'
  awk -v n="bmptopnm $picture.bmp | ppmtopgm" -v w="${wall[pnm:$picture]}" -v c="${cpu[pnm:$picture]}" \
      'BEGIN { printf "%-54s %9.3f %8.3f\n", n, w * 1000, c * 1000 }'
done

echo
echo "Mémoire résidente maximale (Kio), pixmar logo /4 /c /a /p :"
/usr/bin/time -f '%M' -o rss-headless "$build/pixmar" logo /4 /c /a /p </dev/null >/dev/null
echo "  sans terminal : $(cat rss-headless)"
# In a terminal of its own (script gives it one), no display named.
env -u DISPLAY -u WAYLAND_DISPLAY script -qec \
  "/usr/bin/time -f '%M' -o rss-terminal '$build/pixmar' logo /4 /c /a /p" /dev/null </dev/null >/dev/null
echo "  dans un terminal : $(cat rss-terminal)"

echo
echo "Taille des programmes (octets) :"
for file in pixmar pixmar-mono pixmar-window.so; do
  [[ -e "$build/$file" ]] && printf '  %-18s %9s\n' "$file" "$(stat -c %s "$build/$file")"
done
