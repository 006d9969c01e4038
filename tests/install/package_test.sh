#!/usr/bin/env bash
# The Debian package that "cpack -G DEB" builds from the build tree: its
# control fields, no maintainer scripts, its files and modes, and then both
# programs run from the extracted tree (the banner, a conversion, an import).
#   package_test.sh BUILD_DIR SOURCE_DIR VERSION [MODULE...]
# (each MODULE a module's path under /usr, those the build has)
set -uo pipefail
build_dir=$1 source_dir=$2 version=$3
shift 3
modules=("$@")
source "$source_dir/tests/support/checks.sh"
source "$source_dir/tests/install/installed_runs.sh"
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

# Depends names exactly the packages of the libraries that the two programs
# and the decoders' module link (whatever the window module links is only
# recommended).
names() { tr ',' '\n' | sed 's/(.*)//; s/:.*//; s/ //g' | grep -v '^$' | LC_ALL=C sort -u; }
scanned=("$build_dir/pixmar" "$build_dir/pixmar-mono")
for module in "${modules[@]}"; do
    [[ ${module##*/} == pixmar-window.so ]] || scanned+=("$build_dir/${module##*/}")
done
linked=$(
    for file in "${scanned[@]}"; do
        for library in $(readelf -d "$file" | sed -n 's/.*(NEEDED).*\[\(.*\)\]/\1/p'); do
            # ldd names the dynamic loader by its path alone.
            path=$(ldd "$file" | awk -v l="$library" '$1 == l { print $3 }
                                                     $1 ~ ("/" l "$") { print $1 }')
            dpkg -S "$path" 2>/dev/null || dpkg -S "$(readlink -f "$path")"
        done
    done | cut -d: -f1 | names)
expectEqual "Depends: the libraries of ${scanned[*]##*/}" "$linked" "$(field Depends | names)"
# With the window module, the programs themselves run without SDL2.
[[ " ${modules[*]##*/} " == *" pixmar-window.so "* && $(field Depends) == *libsdl2* ]] &&
    fail "SDL2 is a dependency: $(field Depends)"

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
for module in "${modules[@]}"; do wanted+=("-rw-r--r-- ./usr/$module"); done
[[ -n ${PIXMAR_INSTALLED_PAGE:-} ]] && wanted+=("-rw-r--r-- ./usr/$PIXMAR_INSTALLED_PAGE")
for picture in "$source_dir"/docs/pictures/*.png; do
    wanted+=("-rw-r--r-- ./usr/share/doc/pixmar/docs/pictures/${picture##*/}")
done
expectEqual "files and modes" "$(printf '%s\n' "${wanted[@]}" | LC_ALL=C sort -k2)" "$files"

# Both programs from the extracted tree.
root=$work/root
dpkg-deb -x "$deb" "$root" || fail "dpkg-deb -x failed"
checkInstalledRuns "packaged" "$root/usr/bin" "$build_dir" "$source_dir" "$work" \
    "${modules[@]/#/$root/usr/}"

finishChecks
