#include <gtest/gtest.h>

#include <QDir>
#include <QTemporaryDir>
#include <atomic>
#include <stdexcept>
#include <thread>

#include "suite/report_runner/pages/PageStore.h"
#include "support/TempLeftovers.h"

using namespace suite::report_runner;

namespace {

Line line(LineKind kind, int level, const QString& label, const QStringList& cells, double keepWithNext = 0) {
  Line l;
  l.kind = kind;
  l.level = level;
  l.label = label;
  l.cells = cells;
  l.keepWithNext = keepWithNext;
  return l;
}

// Every kind of line, with the texts that a careless encoding would change: null and empty cells, accents and
// characters beyond the BMP, the CSV separators, a line break.
Page everyKind(int number) {
  Page p;
  p.number = number;
  p.lines = {
      line(LineKind::GroupHeader, 0, QStringLiteral("Rubro: Ferretería (continuación)"), {}, 28.5),
      line(LineKind::GroupHeader, 1, QStringLiteral("Tipo: Tornillos"), {}, 12),
      line(LineKind::Row, 0, {},
           {QStringLiteral("A-%1").arg(number), QString(), QStringLiteral(""),
            QStringLiteral("Llave \"inglesa\"; 12\"\nacero ñandú €"), QStringLiteral("1.234,50"),
            QStringLiteral("😀")}),
      line(LineKind::GroupFooter, 1, QStringLiteral("Subtotal Tornillos (1 artículo)"),
           {QString(), QString(), QStringLiteral("1.234,50")}),
      line(LineKind::Total, 0, QStringLiteral("Total (1 artículo)"), {QString(), QStringLiteral("-0,01")}),
      line(LineKind::Message, 0, QStringLiteral("No hay artículos que cumplan las condiciones."), {}),
  };
  p.lines[1].key = {QStringLiteral("TOR"), QStringLiteral("Tornillos ñ")};
  return p;
}

// Distinct pages, so that one read from the wrong offset shows.
Page numbered(int number) {
  Page p = everyKind(number);
  for (int i = 0; i < number % 7; ++i) {
    p.lines.push_back(line(LineKind::Row, 0, {}, {QString::number(number * 1000 + i), QStringLiteral("x")}));
  }
  return p;
}

TEST(PreviewPageStore, ReadsBackEveryPageAsItWasWritten) {
  PageStore store;
  Page empty;
  empty.number = 2;
  const std::vector<Page> pages = {everyKind(1), empty, numbered(3), numbered(4), numbered(5)};
  for (const Page& p : pages) store.append(p);
  ASSERT_EQ(store.count(), 5);

  for (int n : {5, 1, 3, 2, 4}) {  // out of order: every read seeks
    Page read;
    ASSERT_TRUE(store.read(n, read)) << n;
    EXPECT_EQ(read, pages[size_t(n - 1)]) << n;
    ASSERT_NE(store.page(n), nullptr) << n;
    EXPECT_EQ(*store.page(n), pages[size_t(n - 1)]) << n;
  }
  Page untouched = everyKind(9);
  EXPECT_FALSE(store.read(0, untouched));
  EXPECT_FALSE(store.read(6, untouched));
  EXPECT_EQ(untouched, everyKind(9));
  EXPECT_EQ(store.page(6), nullptr);

  // Bytes cut short are refused, not read as a shorter page.
  const QByteArray bytes = PageStore::encode(everyKind(1));
  EXPECT_FALSE(PageStore::decode(bytes.chopped(3), untouched));
  EXPECT_FALSE(PageStore::decode(bytes + '\0', untouched));
}

// The search's shortcut past pages that cannot hold the text: it must never skip one that does.
TEST(PreviewPageStore, TellsWhichPagesMayHoldAText) {
  PageStore store;
  store.append(everyKind(1));
  store.append(numbered(6));
  const struct {
    const char16_t* text;
    bool onFirst;
    bool onSecond;
  } cases[] = {
      {u"ÑANDÚ €", true, true},        // a cell, case ignored beyond ASCII
      {u"subtotal TORN", true, true},  // a label
      {u"😀", true, true},
      {u"A-1", true, false},
      {u"6002", false, true},       // a row only the second page has
      {u"A-1Llave", false, false},  // not across two cells
      {u"zzz", false, false},
  };
  for (const auto& c : cases) {
    const QString text = QString::fromUtf16(c.text);
    EXPECT_EQ(store.mayContain(1, text), c.onFirst) << text.toStdString();
    EXPECT_EQ(store.mayContain(2, text), c.onSecond) << text.toStdString();
  }
}

TEST(PreviewPageStore, APageHeldOutlivesTheCacheAndIsReadAgainAfterItIsDropped) {
  PageStore store;
  for (int n = 1; n <= 40; ++n) store.append(numbered(n));
  const std::shared_ptr<const Page> first = store.page(1);
  for (int n = 2; n <= 40; ++n) ASSERT_EQ(*store.page(n), numbered(n));
  EXPECT_EQ(*first, numbered(1));
  EXPECT_EQ(*store.page(1), numbered(1));
  EXPECT_EQ(*store.page(40), numbered(40));
}

// The preview's worker appends while the window reads the pages it has been told of.
TEST(PreviewPageStore, ReadsWhileAnotherThreadAppends) {
  PageStore store;
  constexpr int kPages = 400;
  std::atomic_int written = 0;
  std::thread writer([&] {
    for (int n = 1; n <= kPages; ++n) {
      store.append(numbered(n));
      written = n;
    }
  });
  // Failures break out rather than return, so the writer is always joined.
  for (int checked = 0; checked < kPages;) {
    const int n = written.load();
    if (n == 0) continue;
    Page read;
    const std::shared_ptr<const Page> half = store.page((n + 1) / 2);
    const bool ok = store.read(n, read) && read == numbered(n) && half && *half == numbered((n + 1) / 2);
    EXPECT_TRUE(ok) << "page " << n << " of " << store.count();
    if (!ok) break;
    checked = n;
  }
  writer.join();
  EXPECT_EQ(store.count(), kPages);
}

class PreviewPageStoreFolder : public ::testing::Test {
 protected:
  void SetUp() override {
    saved = qgetenv("TMPDIR");
    ASSERT_TRUE(dir.isValid());
  }
  void TearDown() override { qputenv("TMPDIR", saved); }
  QByteArray saved;
  QTemporaryDir dir;
};

TEST_F(PreviewPageStoreFolder, NothingIsLeftBehindWhenTheStoreGoes) {
  qputenv("TMPDIR", QFile::encodeName(dir.path()));
  {
    PageStore store;
    store.append(everyKind(1));
    ASSERT_EQ(store.count(), 1);
  }
  EXPECT_EQ(leftIn(dir.path()), QStringList());
}

TEST_F(PreviewPageStoreFolder, AFolderThatCannotBeWrittenIsAnErrorThatNamesThePage) {
  qputenv("TMPDIR", QFile::encodeName(dir.filePath(QStringLiteral("missing"))));
  PageStore store;
  try {
    store.append(everyKind(1));
    ADD_FAILURE() << "appended without a folder";
  } catch (const std::runtime_error& e) {
    EXPECT_TRUE(QString::fromUtf8(e.what()).contains(QStringLiteral("página 1"))) << e.what();
  }
  EXPECT_EQ(store.count(), 0);
  EXPECT_EQ(store.page(1), nullptr);
}

}  // namespace
