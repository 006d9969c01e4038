#!/usr/bin/env bash
# Processor time that pixmar uses while it waits for an answer, in a 120 x 40
# tmux pane: the sample picture without "/c" is asked about at once.
#   bench/wait-cpu.sh [BUILD_DIR] [SECONDS]
set -euo pipefail
cd "$(dirname "$0")/.."
build=$(cd "${1:-build}" && pwd)
seconds=${2:-10}
dir=$(mktemp -d)
sock="pixmar-wait-$$"
trap 'tmux -L "$sock" kill-server 2>/dev/null || true; rm -rf "$dir"' EXIT
cp samples/sample.bmp "$dir/"
tmux -L "$sock" -f /dev/null new-session -d -s S -x 120 -y 40 -c "$dir" \
  "sh -c 'echo \$\$ > pid; exec \"$build/pixmar\" sample'"
for _ in $(seq 500); do
  [[ -s "$dir/pid" && $(tmux -L "$sock" display -p -t S '#{alternate_on}') == 1 ]] && break
  sleep 0.02
done
pid=$(cat "$dir/pid")
cpuNs() { cut -d' ' -f1 "/proc/$pid/schedstat"; }
sleep 1
before=$(cpuNs)
sleep "$seconds"
after=$(cpuNs)
echo "waiting for an answer: $(( (after - before) / 1000 )) us of processor time in $seconds s"
