#!/usr/bin/env bash
# Makes the README's pictures in docs/pictures/ from real runs of the programs
# on samples/photo.jpg: the gallery from "/v", then the run in its window and
# the run in the terminal (half blocks, and sixel graphics), each started in a real
# xterm on a private X server
# (Xvfb) and shot with ImageMagick's import; last, the page of pixmar.html
# after a conversion, shot in headless Chromium.
#   scripts/make-readme-pictures.sh [BUILD_DIR]     (default: build-pictures)
set -euo pipefail
cd "$(dirname "$0")/.."
source_dir=$PWD
build=$source_dir/${1:-build-pictures}
pictures=$source_dir/docs/pictures

scripts/install-deps.sh --pictures
cmake -S . -B "$build" -DCMAKE_BUILD_TYPE=Release -DPIXMAR_TESTS=OFF -DPIXMAR_BENCHMARKS=OFF >/dev/null
cmake --build "$build" -j6 >/dev/null
mkdir -p "$pictures"

work=$(mktemp -d)
socket=pixmar-pictures-$$
started=()
finish() {
    local i
    for ((i = ${#started[@]} - 1; i >= 0; i--)); do kill "${started[i]}" 2>/dev/null || true; done
    tmux -L "$socket" kill-server 2>/dev/null || true
    rm -rf "$work"
}
trap finish EXIT
cp samples/photo.jpg "$work/photo.jpg"

# The gallery: one photo through the options, as the calculator shows it.
# The program's PNG is stored uncompressed; ImageMagick packs the same pixels
# smaller, without dates, and the pixels are checked to be the same.
gallery() {
    local picture=$1 program=$2 file
    shift 2
    file=$pictures/gallery-$picture.png
    rm -f "$work/photo.gfx" "$work/photo.gfx.png"
    (cd "$work" && "$build/$program" photo.jpg "$@" /v </dev/null >/dev/null)
    convert "$work/photo.gfx.png" -strip -define png:exclude-chunks=date,time \
        -define png:compression-level=9 "$file"
    [[ $(convert "$work/photo.gfx.png" -depth 8 gray:- | md5sum) == \
        "$(convert "$file" -depth 8 gray:- | md5sum)" ]] || { echo "$file: other pixels" >&2; exit 1; }
    echo "gallery-$picture.png: $program photo.jpg $* /v ($(stat -c %s "$work/photo.gfx") bytes)"
}
gallery ca pixmar /c /a
gallery brighter pixmar /c /a-2
gallery darker pixmar /c /a3
gallery d pixmar /d
gallery mono-ca pixmar-mono /c /a
gallery mono-d pixmar-mono /d
gallery e pixmar /e
gallery mono-e pixmar-mono /e
gallery screen pixmar-mono /5 /e

# A private X server, on the first free display.
exec 3>"$work/display"
Xvfb -displayfd 3 -screen 0 1100x720x24 -nolisten tcp >/dev/null 2>&1 &
started+=($!)
for _ in $(seq 50); do [[ -s $work/display ]] && break; sleep 0.1; done
display=:$(cat "$work/display")
export DISPLAY=$display
xterm=(xterm -fa 'DejaVu Sans Mono' -fs 10 -bg black -fg '#d0d0d0' -bw 0)

# Each run is "pixmar photo.jpg /c", started in a tmux session that an xterm
# shows: tmux lets this script read the questions. The first few values are
# answered as the thresholds of "/a" would answer them, so that the shot shows
# values settled in the level colours, one asked about in red, and grey
# values still to come.
#   start_run COLUMNS ROWS ENV...: the session "run", of that size, the run
#   started in it with these variables set.
start_run() {
    local columns=$1 rows=$2
    shift 2
    tmux -L "$socket" -f /dev/null new-session -d -s run -x "$columns" -y "$rows" \
        "cd '$work' && env $* '$build/pixmar' photo.jpg /c; sleep 600"
    tmux -L "$socket" set-option -g status off
    # The xterm shows true colour, which the run gets through tmux.
    tmux -L "$socket" set-option -as terminal-features 'xterm*:RGB'
}
asked=''
# The value of the last question on the screen, once it is another than $asked.
next_question() {
    local value='' i
    for ((i = 0; i < 100; i++)); do
        value=$(tmux -L "$socket" capture-pane -t run -p | sed -n 's/^Valeur \([0-9]*\) .*/\1/p' | tail -1)
        [[ -n $value && $value != "$asked" ]] && break
        sleep 0.05
    done
    asked=$value
}
# answer_as_thresholds COUNT COMMAND...: answers COUNT questions, each key
# given as the last word of COMMAND; then waits for the next question.
answer_as_thresholds() {
    local count=$1 n key grey
    shift
    next_question
    for ((n = 0; n < count; n++)); do
        # The value is the grey divided by 10; the thresholds are 70, 100 and 150.
        grey=$((asked * 10 + 5)) key=4
        ((grey > 70)) && key=3
        ((grey > 100)) && key=2
        ((grey > 150)) && key=1
        "$@" "$key"
        keys_given+=("$key")
        next_question
    done
}
end_run() {
    tmux -L "$socket" kill-server
    kill "${started[-1]}" 2>/dev/null || true
    unset 'started[-1]'
    sleep 0.5
}

# The window: the terminal at the top (the banner, and each question written
# there too), wide enough for a question's line, the page's window below it;
# the keys typed in the window. The shot is of the screen, cut to the two.
start_run 154 3 DISPLAY="$display"
"${xterm[@]}" -fs 8 -geometry 154x3+0+0 -T window-run -e tmux -L "$socket" attach -t run &
started+=($!)
xterm_window=$(xdotool search --sync --onlyvisible --name '^window-run$')
eval "$(xdotool getwindowgeometry --shell "$xterm_window")"
top_width=$WIDTH top_height=$HEIGHT
window=$(xdotool search --sync --onlyvisible --name '^pixmar - photo')
xdotool windowmove --sync "$window" 0 "$top_height"
eval "$(xdotool getwindowgeometry --shell "$window")"
answer_as_thresholds 8 xdotool windowfocus --sync "$window" key
sleep 1
import -window root -crop "$((top_width > WIDTH ? top_width : WIDTH))x$((top_height + HEIGHT))+0+0" \
    +repage "$pictures/window.png"
echo "window.png: $(identify -format '%wx%h' "$pictures/window.png"), asking about value $asked"
end_run

# The terminal: the same run with no display, drawn in the xterm itself.
asked=''
keys_given=()
start_run 110 36 -u DISPLAY -u WAYLAND_DISPLAY COLORTERM=truecolor
"${xterm[@]}" -geometry 110x36+0+0 -T terminal-run -e tmux -L "$socket" attach -t run &
started+=($!)
xterm_window=$(xdotool search --sync --onlyvisible --name '^terminal-run$')
answer_as_thresholds 8 tmux -L "$socket" send-keys -t run
sleep 1
import -window "$xterm_window" "$pictures/terminal.png"
echo "terminal.png: $(identify -format '%wx%h' "$pictures/terminal.png"), asking about value $asked"
end_run

# The same run in an xterm that draws sixel graphics (tmux 3.3a does not pass
# them on, so the run is the xterm's own): the page pixel for pixel, at scale
# 2. The questions come in the same order, so the keys given above answer them.
"${xterm[@]}" -ti vt340 -geometry 110x36+0+0 -T sixel-run \
    -e sh -c "cd '$work' && env -u DISPLAY COLORTERM=truecolor '$build/pixmar' photo.jpg /c" &
started+=($!)
xterm_window=$(xdotool search --sync --onlyvisible --name '^sixel-run$')
sleep 1
for key in "${keys_given[@]}"; do
    xdotool windowfocus --sync "$xterm_window" key "$key"
    sleep 0.3
done
sleep 1
import -window "$xterm_window" "$pictures/terminal-sixel.png"
echo "terminal-sixel.png: $(identify -format '%wx%h' "$pictures/terminal-sixel.png")"
kill "${started[-1]}" 2>/dev/null || true
unset 'started[-1]'

# The page in the browser: build-web/pixmar.html after a conversion of the
# photo with "/c /a", shot in headless Chromium.
scripts/build-web.sh build-web >/dev/null
(cd tests/web && { [[ -d node_modules/puppeteer-core ]] ||
    PUPPETEER_SKIP_DOWNLOAD=1 npm ci --no-audit --no-fund --loglevel=error; })
node tests/web/screenshot.js build-web/pixmar.html "$work/photo.jpg" "$work/browser.png"
convert "$work/browser.png" -strip -define png:exclude-chunks=date,time \
    -define png:compression-level=9 "$pictures/browser.png"
echo "browser.png: $(identify -format '%wx%h' "$pictures/browser.png"), after pixmar photo.jpg /c /a"
