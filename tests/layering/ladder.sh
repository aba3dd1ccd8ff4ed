# The folders' ladder, read by check_layers.sh and check_links.sh (sourced, not run).
# Lowest first; platform/ and res/ sit under all of them.
LADDER=(appkit link adapters discovery printing widgets pagekit update pages app)

# A folder's rung: its index in LADDER, or -1 for platform/, res/ and anything else under them.
rank() {
  local i
  for i in "${!LADDER[@]}"; do
    [[ ${LADDER[$i]} == "$1" ]] && { echo "$i"; return 0; }
  done
  echo -1
}
