#!/usr/bin/env bash
# The link dependencies follow the ladder and match the includes. Each folder is one library
# (lumiro_library(NAME DEPS ...) in its CMakeLists.txt: appkit -> lumiro_appkit, platform/os ->
# lumiro_platform_os, res -> lumiro_res), and three things are checked:
#   1. rung:    a library links no library of a folder above its own (the ladder of ladder.sh;
#               platform/ and res/ sit under every folder and link none of the folders);
#   2. include: a file that includes from another folder belongs to a library that links that
#               folder's library, directly or through its deps (CMake passes a PUBLIC dependency's
#               dependencies on, so a folder need not repeat what a library it links already brings);
#   3. symbol:  with a build folder, every symbol a library uses from another of our libraries is
#               defined by one it links (directly or through its deps); this finds the cycle an
#               include cannot show: a header of a low folder that declares what a high folder defines.
# Prints every fault with the folders it involves and exits 1 when there is one.
#   check_links.sh SOURCE_DIR [BUILD_DIR]
set -euo pipefail
src=${1:?usage: check_links.sh SOURCE_DIR [BUILD_DIR]}
build=${2:-}
here=$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)
cd "$src"
# shellcheck source=ladder.sh
source "$here/ladder.sh"

# Library name -> folder, and library -> the libraries it lists.
declare -A FOLDER_OF DEPS_OF
folder_of_lib() {
  local lib=$1
  case $lib in
    lumiro_platform_*) echo "platform/${lib#lumiro_platform_}" ;;
    lumiro_*) echo "${lib#lumiro_}" ;;
  esac
}

# Every lumiro_library() and target_link_libraries() of our libraries, one call a line.
while IFS= read -r call; do
  words=($(sed -E 's/[()]/ /g' <<<"$call"))
  lib=${words[1]}
  [[ $lib == lumiro_* ]] || continue
  dir=$(folder_of_lib "$lib")
  [[ -d $dir ]] || continue
  FOLDER_OF[$lib]=$dir
  for w in "${words[@]:2}"; do
    [[ $w == lumiro_* && $w != "$lib" ]] || continue
    [[ -d $(folder_of_lib "$w") ]] || continue
    DEPS_OF[$lib]+="$w "
  done
done < <(for f in */CMakeLists.txt platform/*/CMakeLists.txt; do
           awk '/^ *(lumiro_library|target_link_libraries)\(lumiro_/{p=1} p{printf "%s ", $0} p&&/\)/{print ""; p=0}' "$f"
         done)

# The libraries a library reaches through its deps, itself included.
closure() {
  local -A seen=()
  local todo=("$1") lib
  while ((${#todo[@]})); do
    lib=${todo[0]}
    todo=("${todo[@]:1}")
    [[ -n ${seen[$lib]:-} ]] && continue
    seen[$lib]=1
    todo+=(${DEPS_OF[$lib]:-})
  done
  echo "${!seen[@]}"
}

bad=0
declare -A REACH
for lib in "${!FOLDER_OF[@]}"; do REACH[$lib]=" $(closure "$lib") "; done

# 1. No library links a folder above its own.
for lib in "${!FOLDER_OF[@]}"; do
  own=$(rank "${FOLDER_OF[$lib]}")
  for dep in ${DEPS_OF[$lib]:-}; do
    t=$(rank "${FOLDER_OF[$dep]:-$(folder_of_lib "$dep")}")
    if ((own < 0 && t >= 0)) || ((own >= 0 && t > own)); then
      echo "upward link: ${FOLDER_OF[$lib]} ($lib) links ${FOLDER_OF[$dep]} ($dep), a folder above it"
      bad=1
    fi
  done
done

# 2. A folder's includes from another folder come through its library's deps.
lib_of_folder() {
  local lib
  for lib in "${!FOLDER_OF[@]}"; do [[ ${FOLDER_OF[$lib]} == "$1" ]] && { echo "$lib"; return 0; }; done
  return 0
}
for lib in "${!FOLDER_OF[@]}"; do
  dir=${FOLDER_OF[$lib]}
  # The library's own files only: the folder's top level (a subfolder is another program's).
  while IFS= read -r hit; do
    path=$(sed -E 's/.*#include "([^"]+)".*/\1/' <<<"$hit")
    case $path in
      platform/*/*) target=${path%/*} ;;
      *) target=${path%%/*} ;;
    esac
    [[ $target == "$dir" ]] && continue
    tlib=$(lib_of_folder "$target")
    [[ -n $tlib ]] || continue
    if [[ ${REACH[$lib]} != *" $tlib "* ]]; then
      echo "include without link: $hit ($lib does not link $tlib, of $target)"
      bad=1
    fi
  done < <(find "$dir" -maxdepth 1 \( -name '*.h' -o -name '*.cpp' \) -print0 |
           xargs -0 grep -Hn -E '^#include "(platform/[^/"]+|[^/"]+)/' || true)
done

# 3. What a library uses from our libraries is defined by one it links.
if [[ -n $build ]]; then
  declare -A DEFINED_BY UNDEFINED_IN
  for lib in "${!FOLDER_OF[@]}"; do
    archive="$build/${FOLDER_OF[$lib]}/lib$lib.a"
    [[ -f $archive ]] || continue
    while read -r sym; do DEFINED_BY[$sym]+="$lib "; done < <(nm -g --defined-only "$archive" 2>/dev/null |
      awk 'NF == 3 { print $3 }')
    UNDEFINED_IN[$lib]=$(nm -g --undefined-only "$archive" 2>/dev/null | awk 'NF == 2 { print $2 }' | sort -u)
  done
  for lib in "${!UNDEFINED_IN[@]}"; do
    declare -A told=()
    for sym in ${UNDEFINED_IN[$lib]}; do
      definers=${DEFINED_BY[$sym]:-}
      [[ -n $definers ]] || continue  # the C library, SDL, CUPS, ... or the program itself
      ok=0
      for d in $definers; do [[ ${REACH[$lib]} == *" $d "* ]] && { ok=1; break; }; done
      ((ok)) && continue
      for d in $definers; do
        key="$lib>$d"
        [[ -n ${told[$key]:-} ]] && continue
        told[$key]=1
        up=""
        own=$(rank "${FOLDER_OF[$lib]}"); t=$(rank "${FOLDER_OF[$d]}")
        if ((own < 0 && t >= 0)) || ((own >= 0 && t > own)); then up=", a folder above it (a link cycle)"; fi
        echo "symbol without link: ${FOLDER_OF[$lib]} ($lib) uses $(c++filt "$sym") of ${FOLDER_OF[$d]} ($d)$up, which it does not link"
        bad=1
      done
    done
    unset told
  done
fi
exit "$bad"
