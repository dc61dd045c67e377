#pragma once

#include <QFile>
#include <QMutex>
#include <list>
#include <memory>
#include <utility>
#include <vector>

#include "Page.h"

namespace suite::report_runner {

// The pages of one report in a temporary file of their own, so that a preview of a million articles holds no
// more in memory than one of a hundred: an index of offsets, and the few pages last looked at, decoded.
// One thread may append while another reads; a page can be read once append() has returned for it. The file
// is readable by its owner only, has no name (or none once open), and goes with the store.
class PageStore {
 public:
  PageStore() = default;
  PageStore(const PageStore&) = delete;
  PageStore& operator=(const PageStore&) = delete;

  // Throws std::runtime_error, its text for the user, when the page cannot be written (no temporary folder,
  // disk full); the pages before it stay readable.
  void append(const Page& page);
  int count() const;

  // number from 1. Null when there is no such page or it cannot be read back. The page stays valid for as
  // long as it is held, whatever the cache drops meanwhile.
  std::shared_ptr<const Page> page(int number) const;
  // The same without the cache, for a pass over every page that would otherwise push out the ones on screen.
  bool read(int number, Page& out) const;

  // False when no label or cell of the page holds the text (case and accents ignored, as find does), found
  // without a string for every cell. True may still be no line's: a text with a zero character can match
  // across two cells; and a page that cannot be read is true, for read() to tell.
  bool mayContain(int number, const QString& text) const;

  static QByteArray encode(const Page& page);
  static bool decode(const QByteArray& bytes, Page& out);

 private:
  bool readBytes(int number, QByteArray& out) const;

  static constexpr size_t kCachedPages = 8;

  mutable QMutex mutex_;
  mutable QFile file_;
  bool opened_ = false;
  std::vector<qint64> offsets_;  // where each page starts; it ends where the next starts, or at end_
  qint64 end_ = 0;
  mutable std::list<std::pair<int, std::shared_ptr<const Page>>> cache_;  // most recently used first
};

}  // namespace suite::report_runner
