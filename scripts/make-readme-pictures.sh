#!/usr/bin/env bash
# Makes the README's pictures in docs/pictures/ from real runs of the programs
# on samples/photo.jpg: the gallery from "/v", the window and the terminal run
# under a private X server (Xvfb), the terminal being a real xterm, each
# screenshot taken with ImageMagick's import.
#   scripts/make-readme-pictures.sh [BUILD_DIR]     (default: build-pictures)
set -euo pipefail
cd "$(dirname "$0")/.."
source_dir=$PWD
build=$source_dir/${1:-build-pictures}
pictures=$source_dir/docs/pictures

scripts/install-deps.sh --pictures
cmake -S . -B "$build" -DCMAKE_BUILD_TYPE=Release -DPIXMAR_TESTS=OFF -DPIXMAR_BENCHMARKS=OFF >/dev/null
cmake --build "$build" -j8 >/dev/null
mkdir -p "$pictures"

work=$(mktemp -d)
started=()
finish() {
    local i
    for ((i = ${#started[@]} - 1; i >= 0; i--)); do kill "${started[i]}" 2>/dev/null || true; done
    tmux -L "pixmar-pictures-$$" kill-server 2>/dev/null || true
    rm -rf "$work"
}
trap finish EXIT
cp samples/photo.jpg "$work/photo.jpg"

# The gallery: one photo through the options, as the calculator shows it.
gallery() {
    local picture=$1 program=$2
    shift 2
    rm -f "$work/photo.gfx" "$work/photo.gfx.png"
    (cd "$work" && "$build/$program" photo.jpg "$@" /v </dev/null >/dev/null)
    cp "$work/photo.gfx.png" "$pictures/gallery-$picture.png"
    echo "gallery-$picture.png: $program photo.jpg $* ($(stat -c %s "$work/photo.gfx") bytes)"
}
gallery ca pixmar /c /a
gallery brighter pixmar /c /a-2
gallery darker pixmar /c /a3
gallery d pixmar /d
gallery mono-ca pixmar-mono /c /a
gallery mono-d pixmar-mono /d

# A private X server, on the first free display.
exec 3>"$work/display"
Xvfb -displayfd 3 -screen 0 1000x720x24 -nolisten tcp >/dev/null 2>&1 &
started+=($!)
for _ in $(seq 50); do [[ -s $work/display ]] && break; sleep 0.1; done
export DISPLAY=:$(cat "$work/display")
terminal=(xterm -fa 'DejaVu Sans Mono' -fs 10 -bg black -fg '#d0d0d0' -bw 0)

# shoot WINDOW_ID FILE: a screenshot of one window.
shoot() { import -window "$1" "$2"; echo "$(basename "$2"): $(identify -format '%wx%h' "$2")"; }

# The window: the run started in a terminal (an xterm showing a tmux session,
# which lets this script read the questions) at the top, the page's window
# below it. The first questions are answered through the window as the
# thresholds of "/a" would, until one is left asking, in red, among values
# already settled and values still to come. The shot is of the screen, cut
# to the two.
tmux_socket=pixmar-pictures-$$
tmux -L "$tmux_socket" -f /dev/null new-session -d -s run -x 120 -y 3 \
    "cd '$work' && DISPLAY=$DISPLAY '$build/pixmar' photo.jpg /c; sleep 600"
tmux -L "$tmux_socket" set-option -g status off
"${terminal[@]}" -geometry 120x3+0+0 -e tmux -L "$tmux_socket" attach -t run &
started+=($!)
window=$(xdotool search --sync --onlyvisible --name '^pixmar - photo')
xdotool windowmove --sync "$window" 0 58
question() { tmux -L "$tmux_socket" capture-pane -t run -p | sed -n 's/^Valeur \([0-9]*\) .*/\1/p' | tail -1; }
asked=''
for answered in $(seq 0 8); do
    for _ in $(seq 100); do
        value=$(question)
        [[ -n $value && $value != "$asked" ]] && break
        sleep 0.05
    done
    asked=$value
    ((answered < 8)) || break
    # The value is the grey divided by 10; the thresholds are 70, 100 and 150.
    grey=$((value * 10 + 5)) key=4
    ((grey > 70)) && key=3
    ((grey > 100)) && key=2
    ((grey > 150)) && key=1
    xdotool windowfocus --sync "$window" key "$key"
done
sleep 1
import -window root -crop 960x658+0+0 +repage "$pictures/window.png"
echo "window.png: $(identify -format '%wx%h' "$pictures/window.png"), asking about value $asked"
tmux -L "$tmux_socket" kill-server
kill "${started[-1]}" 2>/dev/null || true
unset 'started[-1]'
sleep 0.5

# The terminal: the same run with no display, drawn in the xterm itself.
"${terminal[@]}" -geometry 110x36+0+0 -T terminal-run \
    -e "cd '$work' && env -u DISPLAY -u WAYLAND_DISPLAY '$build/pixmar' photo.jpg /c; sleep 600" &
started+=($!)
xterm_window=$(xdotool search --sync --onlyvisible --name '^terminal-run$')
sleep 2
shoot "$xterm_window" "$pictures/terminal.png"
