#pragma once

#include <cstdio>
#include <string>
#include <string_view>
#include <vector>

#include "platform/forms/classes.h"

// Stops the fuzzer with the broken invariant named, so that the input is kept as a crash.
inline void Check(bool holds, const char* invariant) {
  if (holds) return;
  std::fprintf(stderr, "broken: %s\n", invariant);
  __builtin_trap();
}

inline std::vector<std::string_view> RowsOf(const TStrings& list) {
  std::vector<std::string_view> rows;
  for (int i = 0; i < list.Count(); ++i) rows.push_back(list[i]);
  return rows;
}

// The message of the failure of this type that the action throws, or "" when it throws none.
template <class Failure, class Action>
std::string FailureOf(Action&& action) {
  try {
    action();
  } catch (const Failure& failure) {
    return failure.Message().empty() ? std::string("(empty message)") : failure.Message();
  }
  return "";
}

// Every row followed by CR LF, as a list file holds them.
template <class Rows>
std::string Written(const Rows& rows) {
  std::string text;
  for (std::string_view row : rows) {
    text += row;
    text += "\r\n";
  }
  return text;
}
