// What the program holds in memory against what it is given: an INI file of many sections costs its text and
// the keys read, not a table of every section; previews opened and closed give their memory back. The figures
// are the allocator's (mallinfo2: the bytes in use), which only what the program keeps moves; never a time.
#include <gtest/gtest.h>
#include <malloc.h>
#include <unistd.h>

#include <QApplication>
#include <QFile>
#include <QPixmapCache>
#include <QTemporaryDir>
#include <vector>

#include "odbc/DataSources.h"
#include "runner/RunnerTestSupport.h"
#include "suite/jobs/Pool.h"
#include "suite/report_runner/preview/PreviewWindow.h"
#include "suite/report_runner/production/PageProduction.h"
#include "suite/utility/IniReader.h"
#include "support/Eventually.h"

using namespace Qt::StringLiterals;

namespace {

#if defined(__SANITIZE_ADDRESS__)
constexpr bool kAllocatorReplaced = true;  // the sanitizer's allocator keeps no glibc figures
#else
constexpr bool kAllocatorReplaced = false;
#endif

// The heap's bytes in use.
qint64 inUse() {
  return qint64(mallinfo2().uordblks) + qint64(mallinfo2().hblkhd);
}

constexpr qint64 kMB = 1024 * 1024;

// What the system counts as the process's memory (its resident set), in KB.
qint64 residentKB() {
  QFile statm(u"/proc/self/statm"_s);
  if (!statm.open(QIODevice::ReadOnly)) return -1;
  const QList<QByteArray> fields = statm.readAll().split(' ');
  return fields.size() > 1 ? fields[1].toLongLong() * (::sysconf(_SC_PAGESIZE) / 1024) : -1;
}

// A file of the largest size read (4 MB) made of one-key sections, the workstation's section last: reading
// its key costs a few times the file's text (the bytes, and the text as the reader keeps it), where a table
// of every section took over a gigabyte.
TEST(BoundedIni, AFileOfManySectionsCostsItsTextNotATableOfSections) {
  if (kAllocatorReplaced) GTEST_SKIP() << "the allocator's figures are the sanitizer's";
  QTemporaryDir dir;
  QByteArray bytes;
  bytes.reserve(suite::utility::kMaxIniFileSize);
  int sections = 0;
  for (;; ++sections) {
    const QByteArray section = "[S" + QByteArray::number(sections) + "]\nk=v\n";
    if (bytes.size() + section.size() + 40 > suite::utility::kMaxIniFileSize) break;
    bytes += section;
  }
  bytes += "[CAJA1|ANA]\nFlatToolbars=2\n";
  ASSERT_GT(sections, 300000);
  {
    QFile file(dir.filePath(u"Kelvorn.INI"_s));
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    ASSERT_EQ(file.write(bytes), bytes.size());
  }
  bytes.clear();
  bytes.squeeze();

  malloc_trim(0);
  const qint64 before = inUse();
  suite::utility::IniReader reader({dir.path()});
  EXPECT_EQ(reader.ReadValue(u"Kelvorn.INI"_s, u"caja1|ana"_s, u"flattoolbars"_s, u"1"_s), u"2"_s);
  EXPECT_EQ(reader.ReadValue(u"Kelvorn.INI"_s, u"S12345"_s, u"K"_s, u"-"_s), u"v"_s);
  EXPECT_EQ(reader.ReadValue(u"Kelvorn.INI"_s, u"Iconos"_s, u"IconoDelSistema"_s, u"ICONZEL"_s),
            u"ICONZEL"_s);
  const qint64 held = inUse() - before;
  EXPECT_LT(held, 16 * kMB) << "held " << held / kMB << " MB for " << sections << " sections";
}

class PreviewMemory : public testing::TestWithParam<dbtest::DataSource> {
 protected:
  void SetUp() override { DBTEST_SKIP_UNLESS_REGISTERED(GetParam().readOnly); }
};

// Ten previews opened, each to its last page, and closed, four times over: the heap ends within a few
// megabytes of where it was after the first preview (which fills the caches of fonts and glyphs for good),
// so nothing of a closed preview stays behind (pages, page store, fonts, thumbnails).
TEST_P(PreviewMemory, TenPreviewsOpenedAndClosedFourTimesGiveTheirMemoryBack) {
  if (kAllocatorReplaced) GTEST_SKIP() << "the allocator's figures are the sanitizer's";
  QTemporaryDir dir;
  suite::report_runner::ReportRunner runner(dir.path());
  runner.SetAppFolder(QStringLiteral(DALVEMO_SOURCE_DIR "/"));
  runner.SetDestination(runner.ScreenDestination());
  runner_test::Request request;
  request.connection = dbtest::windowConnectionString(GetParam().readOnly);

  std::vector<qint64> resident;  // told, not judged: the system's figure moves with what the threads touch
  auto round = [&](int previews) {
    for (int i = 0; i < previews; ++i) runner_test::run(runner, request);
    std::vector<suite::report_runner::PreviewWindow*> open;
    for (QWidget* w : QApplication::topLevelWidgets()) {
      if (auto* p = qobject_cast<suite::report_runner::PreviewWindow*>(w); p && p->isVisible())
        open.push_back(p);
    }
    EXPECT_EQ(int(open.size()), previews);
    for (auto* p : open) {
      EXPECT_TRUE(support::waitFor([p] { return !p->production().isRunning(); }));
      p->close();
    }
    QApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_TRUE(suite::jobs::Pool::shared().waitForIdle(support::kHang));
    QApplication::processEvents();
    QApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    // The style's pixmaps, in Qt's own cache of at most 10 MB, belong to no preview.
    QPixmapCache::clear();
    resident.push_back(residentKB());
    return inUse();
  };
  const qint64 start = round(1);
  std::vector<qint64> ends;
  for (int r = 0; r < 4; ++r) ends.push_back(round(10));
  std::string figures;
  for (qint64 e : ends) figures += std::to_string((e - start) / 1024) + " KB ";
  std::string rss;
  for (qint64 r : resident) rss += std::to_string(r / 1024) + " MB ";
  EXPECT_LT(ends.back() - start, 4 * kMB) << "after each round: " << figures << "(resident: " << rss << ")";
}

INSTANTIATE_TEST_SUITE_P(Hostile, PreviewMemory, testing::ValuesIn(dbtest::dataSources()), dbtest::rowName);

}  // namespace
