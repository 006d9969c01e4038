#!/usr/bin/env bash
# The Debian package that "cpack -G DEB" builds from the build tree: its
# control fields, no maintainer scripts, its files and modes, and then both
# programs run from the extracted tree (the banner, a conversion, an import).
#   package_test.sh BUILD_DIR SOURCE_DIR VERSION [MODULE]
# (MODULE: the window module's path under /usr, when there is one)
set -uo pipefail
build_dir=$1 source_dir=$2 version=$3 module=${4:-}
source "$source_dir/tests/support/checks.sh"
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

arch=$(dpkg --print-architecture)
deb=$work/pixmar_${version}-1_${arch}.deb
cpack -G DEB --config "$build_dir/CPackConfig.cmake" -B "$work" >"$work/cpack.log" 2>&1 ||
    fail "cpack failed: $(cat "$work/cpack.log")"
[[ -f $deb ]] || { fail "no $deb: $(ls "$work")"; finishChecks; }

field() { dpkg-deb -f "$deb" "$1"; }
expectEqual "Package" pixmar "$(field Package)"
expectEqual "Version" "$version-1" "$(field Version)"
expectEqual "Architecture" "$arch" "$(field Architecture)"
expectEqual "Section" graphics "$(field Section)"
expectEqual "Recommends" libsdl2-2.0-0 "$(field Recommends)"
expectContains "Description" "$(field Description)" "HP48"

# Depends names exactly the packages of the libraries the two programs link
# (whatever the window module links is only recommended).
names() { tr ',' '\n' | sed 's/(.*)//; s/:.*//; s/ //g' | grep -v '^$' | LC_ALL=C sort -u; }
linked=$(
    for program in "$build_dir/pixmar" "$build_dir/pixmar-mono"; do
        for library in $(readelf -d "$program" | sed -n 's/.*(NEEDED).*\[\(.*\)\]/\1/p'); do
            path=$(ldd "$program" | awk -v l="$library" '$1 == l { print $3 }')
            dpkg -S "$path" 2>/dev/null || dpkg -S "$(readlink -f "$path")"
        done
    done | cut -d: -f1 | names)
expectEqual "Depends: the programs' libraries" "$linked" "$(field Depends | names)"

# Only the control file and the checksums: no maintainer scripts.
expectEqual "control archive" $'./control\n./md5sums' \
    "$(dpkg-deb --ctrl-tarfile "$deb" | tar -t | LC_ALL=C sort)"

# The files, with their modes, all owned by root.
listing=$(dpkg-deb -c "$deb")
expectEqual "owners" "root/root" "$(awk '{ print $2 }' <<<"$listing" | sort -u)"
files=$(awk '$1 ~ /^-/ { print $1, $6 }' <<<"$listing" | LC_ALL=C sort -k2)
wanted=(
    "-rwxr-xr-x ./usr/bin/pixmar"
    "-rwxr-xr-x ./usr/bin/pixmar-mono"
    "-rw-r--r-- ./usr/share/bash-completion/completions/pixmar"
    "-rw-r--r-- ./usr/share/bash-completion/completions/pixmar-mono"
    "-rw-r--r-- ./usr/share/doc/pixmar/COMPATIBILITY.md"
    "-rw-r--r-- ./usr/share/doc/pixmar/README.md"
    "-rw-r--r-- ./usr/share/man/fr/man1/pixmar-mono.1"
    "-rw-r--r-- ./usr/share/man/fr/man1/pixmar.1"
    "-rw-r--r-- ./usr/share/man/man1/pixmar-mono.1"
    "-rw-r--r-- ./usr/share/man/man1/pixmar.1"
)
[[ -n $module ]] && wanted+=("-rwxr-xr-x ./usr/$module")
expectEqual "files and modes" "$(printf '%s\n' "${wanted[@]}" | LC_ALL=C sort -k2)" "$files"

# Both programs from the extracted tree.
root=$work/root
dpkg-deb -x "$deb" "$root" || fail "dpkg-deb -x failed"
mkdir "$work/run"
cp "$source_dir/samples/sample.bmp" "$work/run/sample.bmp"
for name in pixmar pixmar-mono; do
    program=$root/usr/bin/$name
    out=$("$program" </dev/null)
    expectEqual "$name: banner exit code" 0 $?
    expectContains "$name: banner" "$out" " Pixmar v1.0  -  Conversion PC BMP => HP48 GROB "
    for picture in sample; do
        rm -f "$work/run/"*.gfx
        (cd "$work/run" && "$program" "$picture" /c /a </dev/null >/dev/null 2>"$work/err")
        expectEqual "$name $picture: exit code ($(cat "$work/err"))" 0 $?
        output=$work/run/${picture%.png}.gfx
        expectContains "$name $picture: GROB" "$(head -c 30 "$output" 2>/dev/null | tr '\r' ' ')" \
            "%%HP: T(3)A(D)F(.); GROB 154 "
    done
done
# The conversion is the one the build tree makes.
(cd "$work/run" && "$root/usr/bin/pixmar" sample /4 /c /a </dev/null >/dev/null &&
    mv sample.gfx packaged.gfx && "$build_dir/pixmar" sample /4 /c /a </dev/null >/dev/null)
cmp -s "$work/run/packaged.gfx" "$work/run/sample.gfx" ||
    fail "the packaged pixmar writes another file than the built one"

finishChecks
