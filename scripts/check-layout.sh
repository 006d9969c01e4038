#!/usr/bin/env bash
# Checks the two rules of the source tree and fails when one is broken:
#  1. Files of the core folders include only C++ standard library headers (the
#     list below) and headers of the core folders: no system, library or
#     back-end header.
#  2. No include cycle between the folders of src/ (a folder is the directory
#     a file is in, e.g. bmp or backends/terminal).
#   scripts/check-layout.sh [SOURCE_DIR]   (default: the src/ of this tree)
set -euo pipefail
src="${1:-$(dirname "$0")/../src}"
cd "$src"

core_folders=(base platform run bmp preview grob import)

standard_headers=" algorithm any array atomic barrier bit bitset cassert cctype cerrno cfenv cfloat
  charconv chrono cinttypes climits clocale cmath codecvt compare complex concepts condition_variable
  coroutine csetjmp csignal cstdarg cstddef cstdint cstdio cstdlib cstring ctime cuchar cwchar cwctype
  deque exception execution expected filesystem format forward_list fstream functional future
  initializer_list iomanip ios iosfwd iostream istream iterator latch limits list locale map memory
  memory_resource mutex new numbers numeric optional ostream queue random ranges ratio regex
  scoped_allocator semaphore set shared_mutex source_location span sstream stack stdexcept
  stop_token streambuf string string_view syncstream system_error thread tuple type_traits typeindex
  typeinfo unordered_map unordered_set utility valarray variant vector version "

# Every include of a file: "<header>" or "\"header\"", one per line.
includes_of() {
  sed -nE 's/^[[:space:]]*#[[:space:]]*include[[:space:]]*([<"][^>"]+[>"]).*/\1/p' "$1"
}

is_core_header() {
  local h="$1" f
  for f in "${core_folders[@]}"; do [[ "$h" == "$f/"* ]] && return 0; done
  return 1
}

failed=0
for folder in "${core_folders[@]}"; do
  [[ -d "$folder" ]] || continue
  while IFS= read -r file; do
    while IFS= read -r inc; do
      name="${inc:1:${#inc}-2}"
      if [[ "$inc" == \<* ]]; then
        if [[ "$standard_headers" != *" $name "* ]]; then
          echo "$file: includes <$name>, which is not a C++ standard library header" >&2
          failed=1
        fi
      elif ! is_core_header "$name"; then
        echo "$file: includes \"$name\", which is not a header of the core folders" >&2
        failed=1
      fi
    done < <(includes_of "$file")
  done < <(find "$folder" -type f \( -name '*.h' -o -name '*.cpp' \) | sort)
done
if ((failed)); then
  echo "The core folders (${core_folders[*]}) include only the C++ standard library and each other." >&2
  exit 1
fi

# Folder edges "from to" for tsort, which reports a loop when there is a cycle.
edges=$(
  find . -type f \( -name '*.h' -o -name '*.cpp' \) | sort | while IFS= read -r file; do
    from=$(dirname "${file#./}")
    includes_of "$file" | sed -nE 's/^"(.*)"$/\1/p' | while IFS= read -r name; do
      [[ -f "$name" ]] || continue  # a header beside the file, or not ours
      to=$(dirname "$name")
      [[ "$from" != "$to" ]] && echo "$from $to"
    done
  done | sort -u
)
loops=$(mktemp)
trap 'rm -f "$loops"' EXIT
if [[ -n "$edges" ]] && ! tsort <<<"$edges" >/dev/null 2>"$loops"; then
  echo "An include cycle between folders of src/:" >&2
  grep -v 'input contains a loop' "$loops" | sed 's/^tsort: /  /' >&2
  exit 1
fi
echo "Layout: the core includes only the standard library and itself; no include cycle between folders."
