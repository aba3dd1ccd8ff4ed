#!/usr/bin/env bash
# The folders form a ladder: a file may include from its own folder, from platform/ and res/, and
# from the folders above its own in LADDER, never from one below it. Prints every include that
# runs the wrong way and exits 1 when there is one.
#   check_layers.sh SOURCE_DIR
set -euo pipefail
src=${1:?usage: check_layers.sh SOURCE_DIR}
cd "$src"

# Lowest first; platform/ and res/ sit under all of them.
LADDER=(appkit link adapters discovery printing widgets pagekit update pages app)

rank() {
  local i
  for i in "${!LADDER[@]}"; do
    [[ ${LADDER[$i]} == "$1" ]] && { echo "$i"; return; }
  done
  echo -1
}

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
exit "$bad"
