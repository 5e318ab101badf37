/*
 * Adds, moves, deletes or reads rows of string lists; a negative selection means no row is
 * selected, and each command then does nothing.
 */
#include "commands.h"

void AddItem(const std::string& text, TStrings& pending) {
  if (text.empty()) return;
  pending.Add(text);
}

void MoveItem(TStrings& from, int selected, TStrings& to) {
  if (selected < 0) return;
  // The row is added to the target before it is deleted from the source, so it is read while still
  // there.
  to.Add(from[selected], true);
  from.Delete(selected);
}

void DeleteItem(TStrings& rows, int selected) {
  if (selected < 0) return;
  rows.Delete(selected);
}

std::optional<std::string> PickItem(const TStrings& rows, int selected) {
  if (selected < 0) return std::nullopt;
  return std::string(rows[selected]);
}
