#include "HiddenPassword.h"

#include <cstring>
#include <string_view>
#include <vector>

namespace suite::platform {

namespace {

bool matchesKeyAt(const std::vector<char*>& line, size_t at) {
  static constexpr std::string_view kKey = "@password";
  if (at + kKey.size() > line.size()) return false;
  for (size_t i = 0; i < kKey.size(); ++i) {
    char c = *line[at + i];
    if (c >= 'A' && c <= 'Z') c = char(c - 'A' + 'a');
    if (c != kKey[i]) return false;
  }
  return true;
}

}  // namespace

int hidePasswordInArguments(int argc, char** argv) {
  // Every byte of the line, the blank between two words included, as a place in the process's memory; the
  // blanks are no bytes of it and are never written.
  static char blank = ' ';
  std::vector<char*> line;
  for (int i = 1; i < argc; ++i) {
    if (!argv[i]) break;
    if (i > 1) line.push_back(&blank);
    for (char* c = argv[i]; *c != '\0'; ++c) line.push_back(c);
  }
  int hidden = 0;
  for (size_t at = 0; at < line.size(); ++at) {
    if (!matchesKeyAt(line, at)) continue;
    size_t end = at + std::strlen("@password");
    for (; end < line.size() && *line[end] != ';'; ++end) {
      // "=" is never part of a password (the start-up removes every one), and stays to show the key's form.
      if (line[end] == &blank || *line[end] == '=') continue;
      *line[end] = 'x';
      ++hidden;
    }
    at = end;
  }
  return hidden;
}

}  // namespace suite::platform
