#!/usr/bin/env bash
# The folders form a ladder: a file may include from its own folder, from platform/ and res/, and
# from the folders before its own in LADDER (ladder.sh, lowest first), never from one below it. Prints every include that
# runs the wrong way and exits 1 when there is one. Then check_links.sh beside it holds the link
# dependencies to the same ladder and to the includes (with BUILD_DIR, to the symbols too).
#   check_layers.sh SOURCE_DIR [BUILD_DIR]
set -euo pipefail
src=${1:?usage: check_layers.sh SOURCE_DIR [BUILD_DIR]}
here=$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)
cd "$src"

# shellcheck source=ladder.sh
source "$here/ladder.sh"

bad=0
for folder in "${LADDER[@]}" platform res; do
  [[ -d $folder ]] || continue
  own=$(rank "$folder")
  while IFS= read -r hit; do
    file=${hit%%:*}
    target=$(sed -E 's/.*#include "([^/"]+)\/.*/\1/' <<<"$hit")
    if [[ $folder == platform || $folder == res ]]; then
      # The platform and the resources know nothing of the system above them.
      [[ $target == platform || $target == res ]] && continue
      [[ $(rank "$target") -ge 0 ]] || continue
    else
      t=$(rank "$target")
      ((t <= own)) && continue
    fi
    echo "upward include: $hit"
    bad=1
  done < <(grep -rn --include='*.h' --include='*.cpp' -E '^#include "[^/"]+/' "$folder" || true)
done
bash "$here/check_links.sh" . "${2:-}" || bad=1
exit "$bad"
