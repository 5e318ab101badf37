#!/usr/bin/env bash
# Two copies of the program reach one folder by two paths: the folder itself, and another mount
# of it (a bind mount, and a FUSE view made with bindfs, which does not pass a lock on a file on
# to the folder underneath). Each adds a row and both close at the same instant, round after
# round: every row is then in the list exactly once, and nothing is left over.
source "$(dirname "$0")/lib.sh"
source "$(dirname "$0")/lists.sh"

: "${VIEW_ROUNDS:=5}"
VIEWS=()
cleanup_views() {
  local view
  for view in "${VIEWS[@]}"; do fusermount -u "$view" 2>/dev/null || umount "$view" 2>/dev/null || true; done
}
trap 'cleanup_views; cleanup' EXIT

if [ "$(id -u)" -ne 0 ]; then
  echo "SKIP: mounting a second view of a folder needs root" >&2
  exit 0
fi

start_display

closing_together() {
  local kind=$1 round=$2 real="$WORK/$1-$2" view="$WORK/$1-$2-view" rows
  mkdir "$real" "$view"
  printf 'x\r\n' >"$real/daiban.txt"
  : >"$real/wancheng.txt"
  if [ "$kind" = bind ]; then mount --bind "$real" "$view"; else bindfs "$real" "$view"; fi
  VIEWS+=("$view")
  start_two_copies "$real" "$view"
  each_adds_a_row
  close_both_at_once
  rows=$(tr -d '\r' <"$real/daiban.txt" | sort | tr '\n' ,)
  [ "$rows" = "from a,from b,x," ] || fail "$kind, round $round: closing together left: $rows"
  [ "$(ls -A "$real" | wc -l)" = 2 ] || fail "$kind, round $round: left over: $(ls -A "$real")"
  grep -q 'Cannot create file' "$WORK/app.log" && fail "$kind, round $round: a save failed"
  return 0
}

for kind in bind bindfs; do
  for ((round = 1; round <= VIEW_ROUNDS; round++)); do closing_together "$kind" "$round"; done
done
echo PASS
