/*
 * Strips the space character alone from both ends of a text.
 */
#include "Runtime.h"

namespace components::runtime {

QString Trim(const QString& text) {
  qsizetype first = 0;
  qsizetype last = text.size();
  while (first < last && text.at(first) == u' ') ++first;
  while (last > first && text.at(last - 1) == u' ') --last;
  // For "  a " first is 2 and last is 3, giving "a"; all spaces make them meet, giving empty text.
  return text.mid(first, last - first);
}

}  // namespace components::runtime
