#!/usr/bin/env bash
# Whole processes side by side: each conversion of both programs against
# copying its picture (`cat picture > copy`) and against the BEST peer
# pipeline for the same picture, the one of the Debian tools that decodes it
# fastest into the grey raster of the GROB's size:
#   JPEG       djpeg -scale 1/N -grayscale | pnmscale (N the smallest DCT
#              reduction that still covers the raster), or jpegtopnm | ppmtopgm | pnmscale
#   PNG, GIF   pngtopnm / giftopnm | ppmtopgm | pnmscale
#   WebP       dwebp (reduced in the decoder, or whole) | ppmtopgm | pnmscale
#   BMP        bmptopnm | ppmtopgm (| pnmscale where the picture is reduced)
# The peers stop at the grey raster (no tool of Debian writes a GROB), so a
# peer does less than the program does. Each writes its raster to a file, as
# the program writes its GROB and as a user keeps what a conversion makes,
# replacing the previous round's as the program replaces its own: output to
# /dev/null would spare the peers what the file system costs on a write.
#
# Every command runs once per round, the order rotated from round to round
# (interleaved: a machine busy for a while slows every command alike), through
# `sh -c`, whose own start (measured each round) is taken off; the figures are
# medians over the rounds. Then a batch of 1,000 JPEGs in a shell loop against
# the same loop over the best JPEG pipeline, the peak resident memory of each
# import against its decoder alone, and the sizes of the programs and modules.
#
#   bench/compare-peers.sh [BUILD_DIR] [ROUNDS] [BATCH_ROUNDS]
#
# BUILD_DIR (default build) holds pixmar, pixmar-mono, their modules and
# make-levels-picture; a Release build gives the figures worth quoting.
set -euo pipefail
cd "$(dirname "$0")/.."
build=$(cd "${1:-build}" && pwd)
rounds=${2:-60}
batchRounds=${3:-3}
for tool in c++ perl djpeg jpegtopnm pnmscale pngtopnm giftopnm bmptopnm ppmtopgm dwebp convert cjpeg; do
  command -v "$tool" >/dev/null || { echo "$tool manque (scripts/install-deps.sh --tests)" >&2; exit 1; }
done
[[ -x /usr/bin/time ]] || { echo "/usr/bin/time manque (scripts/install-deps.sh --tests)" >&2; exit 1; }

dir=$(mktemp -d)
trap 'rm -rf "$dir"' EXIT
cp samples/sample.bmp "$dir/sample.bmp"
cp samples/photo.jpg "$dir/photo-src.jpg"
"$build/make-levels-picture" 640 480 "$dir/levels.bmp" 0 1 254 255
"$build/make-levels-picture" 640 480 "$dir/levels2.bmp" 0 255
cd "$dir"
# The pictures: the sample photo at 640 x 480 in every format, a 320 x 200
# and a 640 x 480 BMP of 24 bits (imported, not of the classic layout), and
# a phone's 4000 x 3000 photo as a JPEG.
convert photo-src.jpg -resize '640x480!' photo.ppm
cjpeg -quality 90 photo.ppm >photo.jpg
convert photo.ppm -type TrueColor PNG24:photo.png
convert photo.ppm -colors 256 photo.gif
convert photo.ppm -quality 80 photo.webp
convert photo.ppm -resize '320x200!' -type TrueColor BMP3:small.bmp
convert photo.ppm -type TrueColor BMP3:photo.bmp
convert -seed 12 -size 4000x3000 plasma: -quality 90 big.jpg

# name@the program's command@peer@peer...@the picture `cat` copies
# /3 (the default) fits the picture into 154 x 99, /4 into 318 x 198.
fit3="pnmscale -xysize 154 99"
cases=(
  "pixmar (bannière)@pixmar@sample.bmp"
  "pixmar sample /c /a (BMP classique 320 x 200)@pixmar sample /c /a@bmptopnm sample.bmp | ppmtopgm@sample.bmp"
  "pixmar levels /4 /p (BMP classique 640 x 480)@pixmar levels /4 /p@bmptopnm levels.bmp | ppmtopgm@levels.bmp"
  "pixmar-mono levels2 /4 /p (BMP classique 640 x 480)@pixmar-mono levels2 /4 /p@bmptopnm levels2.bmp | ppmtopgm@levels2.bmp"
  "pixmar small.bmp /c /a (BMP 24 bits 320 x 200)@pixmar small.bmp /c /a@bmptopnm small.bmp | ppmtopgm | $fit3@small.bmp"
  "pixmar photo.bmp /c /a (BMP 24 bits 640 x 480)@pixmar photo.bmp /c /a@bmptopnm photo.bmp | ppmtopgm | $fit3@photo.bmp"
  "pixmar photo.jpg /c /a (JPEG 640 x 480)@pixmar photo.jpg /c /a@djpeg -scale 1/4 -grayscale photo.jpg | $fit3@jpegtopnm photo.jpg | ppmtopgm | $fit3@photo.jpg"
  "pixmar photo.png /c /a (PNG 640 x 480)@pixmar photo.png /c /a@pngtopnm photo.png | ppmtopgm | $fit3@photo.png"
  "pixmar photo.gif /c /a (GIF 640 x 480)@pixmar photo.gif /c /a@giftopnm photo.gif | ppmtopgm | $fit3@photo.gif"
  "pixmar photo.webp /c /a (WebP 640 x 480)@pixmar photo.webp /c /a@dwebp -scale 154 116 -ppm -o - photo.webp | ppmtopgm | $fit3@dwebp -ppm -o - photo.webp | ppmtopgm | $fit3@photo.webp"
  "pixmar big.jpg /c /a (JPEG 4000 x 3000)@pixmar big.jpg /c /a@djpeg -scale 1/8 -grayscale big.jpg | $fit3@big.jpg"
  "pixmar big.jpg /4 /c /a (JPEG 4000 x 3000)@pixmar big.jpg /4 /c /a@djpeg -scale 1/8 -grayscale big.jpg | pnmscale -xysize 318 198@big.jpg"
)

# Every command once, checked: the program's must end with exit 0, without a question.
commands=("exec true")  # the shell's own start, taken off every measure
declare -A index
programCommand() {  # "pixmar sample /c /a" -> "exec '$build/pixmar' sample /c /a"
  local words=($1)
  echo "exec '$build/${words[0]}' ${words[*]:1}"
}
add() {
  [[ -n ${index[$1]:-} ]] && return
  index[$1]=${#commands[@]}
  commands+=("$1")
}
for entry in "${cases[@]}"; do
  IFS='@' read -r -a f <<<"$entry"
  add "$(programCommand "${f[1]}")"
  for ((i = 2; i < ${#f[@]} - 1; i++)); do add "${f[i]} >raster.pgm"; done
  add "exec cat ${f[${#f[@]} - 1]} >copy"
done
alone="djpeg -scale 1/8 -grayscale big.jpg >/dev/null"
add "$alone"
for command in "${commands[@]}"; do
  sh -c "$command" </dev/null >/dev/null 2>errors ||
    { echo "échec : $command" >&2; cat errors >&2; exit 1; }
done

# The interleaved rounds: a line "index wall_s cpu_s" per command and round,
# the CPU time that of the whole command (every process of a pipeline), from
# wait4, to the microsecond: on a busy machine it moves far less than the wall
# time does.
printf '%s\n' "${commands[@]}" >commands.txt
c++ -O2 -x c++ -o runner - <<'RUNNER'
#include <fcntl.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <string>
#include <vector>
int main(int argc, char** argv) {
    const int rounds = std::atoi(argv[1]);
    std::ifstream in(argv[2]);
    std::vector<std::string> commands;
    for (std::string line; std::getline(in, line);) commands.push_back(line);
    const std::size_t n = commands.size();
    for (int round = 0; round < rounds; ++round)
        for (std::size_t k = 0; k < n; ++k) {
            const std::size_t i = (k + static_cast<std::size_t>(round)) % n;
            const auto start = std::chrono::steady_clock::now();
            const pid_t pid = fork();
            if (pid == 0) {
                const int null = open("/dev/null", O_RDWR);
                dup2(null, 0), dup2(null, 1), dup2(null, 2);
                execl("/bin/sh", "sh", "-c", commands[i].c_str(), static_cast<char*>(nullptr));
                _exit(127);
            }
            int status = 0;
            rusage usage{};
            wait4(pid, &status, 0, &usage);
            const double wall =
                std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
            const double cpu = static_cast<double>(usage.ru_utime.tv_sec + usage.ru_stime.tv_sec) +
                               static_cast<double>(usage.ru_utime.tv_usec + usage.ru_stime.tv_usec) / 1e6;
            std::printf("%zu %.9f %.9f\n", i, wall, cpu);
        }
}
RUNNER
./runner "$rounds" commands.txt >rounds.txt

median() {  # INDEX COLUMN (2 wall, 3 CPU): the median over the rounds, in seconds
  awk -v i="$1" -v c="$2" '$1 == i { print $c }' rounds.txt | sort -g |
    awk '{ v[n++] = $1 } END { print (n % 2) ? v[(n - 1) / 2] : (v[n / 2 - 1] + v[n / 2]) / 2 }'
}
shell=$(median 0 2)
shellCpu=$(median 0 3)
net() { awk -v a="$1" -v b="$2" 'BEGIN { d = a - b; print (d > 0 ? d : 0) }'; }
wallOf() { net "$(median "${index[$1]}" 2)" "$shell"; }
cpuOf() { net "$(median "${index[$1]}" 3)" "$shellCpu"; }

printf 'Médianes sur %d tours entrelacés (démarrage du shell, %.3f ms, déduit).\n\n' "$rounds" "$(awk -v s="$shell" 'BEGIN { print s * 1000 }')"
printf '%-50s %8s %7s %7s %7s %7s  %s\n' "" "ms" "/pair" "/cat" "CPU ms" "CPU/pair" "meilleur pair (ms, CPU ms)"
for entry in "${cases[@]}"; do
  IFS='@' read -r -a f <<<"$entry"
  key=$(programCommand "${f[1]}")
  w=$(wallOf "$key")
  c=$(cpuOf "$key")
  best="" bestWall="" bestCpu=""
  for ((i = 2; i < ${#f[@]} - 1; i++)); do
    peer="${f[i]} >raster.pgm"
    pw=$(wallOf "$peer")
    if [[ -z $bestWall ]] || awk -v a="$pw" -v b="$bestWall" 'BEGIN { exit !(a < b) }'; then
      best=${f[i]}
      bestWall=$pw
      bestCpu=$(cpuOf "$peer")
    fi
  done
  catWall=$(wallOf "exec cat ${f[${#f[@]} - 1]} >copy")
  awk -v n="${f[0]}" -v w="$w" -v c="$c" -v p="$bestWall" -v pc="$bestCpu" -v k="$catWall" -v b="$best" 'BEGIN {
    if (p == "") printf "%-50s %8.3f %7s %7.2f %7.3f\n", n, w * 1000, "-", w / k, c * 1000
    else printf "%-50s %8.3f %7.2f %7.2f %7.3f %7.2f  %s (%.3f, %.3f)\n", n, w * 1000, w / p, w / k, c * 1000, c / pc, b, p * 1000, pc * 1000 }'
done
awk -v w="$(wallOf "$alone")" -v p="$(wallOf "$(programCommand "pixmar big.jpg /c /a")")" \
  'BEGIN { printf "%-50s %8.3f          pixmar big.jpg /c /a : %.2f x\n", "djpeg -scale 1/8 -grayscale big.jpg (seul)", w * 1000, p / w }'

# A batch: 1,000 JPEGs of 640 x 480 (one photo, each file its own copy) in a
# shell loop, against the same loop over the best JPEG pipeline; one loop
# after the other in each round, the order swapped every round.
mkdir batch
for i in $(seq -w 1 1000); do cp photo.jpg "batch/p$i.jpg"; done
loopPixmar="cd batch && for f in p*.jpg; do '$build/pixmar' \$f /c /a; done </dev/null >/dev/null"
loopPeer="cd batch && for f in p*.jpg; do djpeg -scale 1/4 -grayscale \$f | $fit3 >\${f%.jpg}.pgm; done"
declare -a batchPixmar batchPeer
timed() { perl -MTime::HiRes=time -e '$s = time; system("/bin/sh", "-c", $ARGV[0]); printf "%.6f\n", time - $s' "$1"; }
for ((r = 0; r < batchRounds; r++)); do
  if ((r % 2 == 0)); then
    batchPixmar+=("$(timed "$loopPixmar")"); batchPeer+=("$(timed "$loopPeer")")
  else
    batchPeer+=("$(timed "$loopPeer")"); batchPixmar+=("$(timed "$loopPixmar")")
  fi
done
mid() { printf '%s\n' "$@" | sort -g | awk '{ v[n++] = $1 } END { print (n % 2) ? v[(n - 1) / 2] : (v[n / 2 - 1] + v[n / 2]) / 2 }'; }
awk -v a="$(mid "${batchPixmar[@]}")" -v b="$(mid "${batchPeer[@]}")" -v r="$batchRounds" 'BEGIN {
  printf "\n1000 JPEG 640 x 480 en boucle (médiane de %d) : pixmar %.3f s, djpeg -scale 1/4 -grayscale | pnmscale %.3f s : %.2f x\n", r, a, b, a / b }'

echo
echo "Mémoire résidente maximale (Kio) : l'import, et le décodeur seul du meilleur pair"
rss() { /usr/bin/time -f '%M' -o rss sh -c "exec $1" </dev/null >/dev/null 2>&1; cat rss; }
for pair in "pixmar photo.jpg /c /a|djpeg -scale 1/4 -grayscale photo.jpg" \
            "pixmar photo.png /c /a|pngtopnm photo.png" "pixmar photo.gif /c /a|giftopnm photo.gif" \
            "pixmar photo.webp /c /a|dwebp -ppm -o - photo.webp" \
            "pixmar big.jpg /c /a|djpeg -scale 1/8 -grayscale big.jpg" \
            "pixmar levels /4 /p|bmptopnm levels.bmp"; do
  IFS='|' read -r ours theirs <<<"$pair"
  printf '  %-26s %7s   %-42s %7s\n' "$ours" "$(rss "'$build/${ours%% *}' ${ours#* }")" "$theirs" "$(rss "$theirs")"
done

echo
echo "Taille des programmes et des modules (octets) :"
for file in pixmar pixmar-mono pixmar-window.so pixmar-png.so pixmar-jpeg.so pixmar-gif.so pixmar-webp.so; do
  [[ -e "$build/$file" ]] && printf '  %-18s %9s\n' "$file" "$(stat -c %s "$build/$file")"
done
