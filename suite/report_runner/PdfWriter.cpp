/*
 * Writes pages as a PDF to a device while worker threads lay out and compress them. addPage()
 * queues a numbered page, a worker turns it into a content stream with its own ContentBuilder, and
 * the calling thread takes the results in page order, writes them and notes the glyphs used. A
 * limit on pages in flight bounds the memory. finish() comes last: it drains the queue, then
 * writes the fonts, the page tree and the cross-reference table, which need the glyphs and offsets
 * of the whole document.
 */
#include "PdfWriter.h"

#include <hb-subset.h>
#include <zlib.h>

#include <QCryptographicHash>
#include <QFontMetricsF>
#include <QGlyphRun>
#include <QHash>
#include <QIODevice>
#include <QPainterPath>
#include <QTextLayout>
#include <QThread>
#include <algorithm>
#include <charconv>
#include <cmath>
#include <condition_variable>
#include <deque>
#include <exception>
#include <map>
#include <mutex>
#include <thread>

#include "PageLayout_p.h"

namespace suite::report_runner {

namespace {

// ---- PDF's own notation

// A thousandth of a point is finer than any printer.
void number(QByteArray& out, double v) {
  // Rounding comes before the test for zero, so that -0.0004 is written as 0 and not as -0.
  const double rounded = std::round(v * 1000) / 1000;
  if (rounded == 0) {
    out += '0';
    return;
  }
  char buf[40];
  // Fixed notation, because PDF numbers have no exponent. There is always a point, which stops the
  // stripping of zeros: 12.500 becomes 12.5, and 3.000 becomes 3.
  const auto result = std::to_chars(buf, buf + sizeof buf, rounded, std::chars_format::fixed, 3);
  char* end = result.ptr;
  while (end[-1] == '0') --end;
  if (end[-1] == '.') --end;
  out.append(buf, end - buf);
}

void integer(QByteArray& out, qint64 v) {
  char buf[24];
  const auto result = std::to_chars(buf, buf + sizeof buf, v);
  out.append(buf, result.ptr - buf);
}

// Four digits hold the low 16 bits, the size of a UTF-16 unit and of a glyph code in the page
// text: 65 gives 0041.
void hex4(QByteArray& out, quint32 v) {
  static constexpr char kDigits[] = "0123456789ABCDEF";
  const char digits[4] = {kDigits[(v >> 12) & 15], kDigits[(v >> 8) & 15], kDigits[(v >> 4) & 15],
                          kDigits[v & 15]};
  out.append(digits, 4);
}

// A text string as UTF-16 with its byte order mark, in hexadecimal: any character, nothing to escape.
QByteArray textString(const QString& s) {
  QByteArray out("<FEFF");
  for (QChar c : s) hex4(out, c.unicode());
  out += '>';
  return out;
}

QByteArray deflated(const QByteArray& data) {
  // compressBound() is the worst case, so the output cannot run out of room; compress2() then sets
  // size to the length really used.
  uLongf size = compressBound(uLong(data.size()));
  QByteArray out(qsizetype(size), Qt::Uninitialized);
  if (compress2(reinterpret_cast<Bytef*>(out.data()), &size, reinterpret_cast<const Bytef*>(data.constData()),
                uLong(data.size()), Z_DEFAULT_COMPRESSION) != Z_OK) {
    throw std::bad_alloc();  // zlib fails only for want of memory
  }
  out.truncate(qsizetype(size));
  return out;
}

// ---- fonts

quint16 u16(const QByteArray& table, qsizetype at) {
  // Reading past the end gives 0, so a missing or short table yields zeros and the callers choose
  // their fallback from that.
  if (at + 2 > table.size()) return 0;
  return quint16((quint8(table[at]) << 8) | quint8(table[at + 1]));
}

qint16 s16(const QByteArray& table, qsizetype at) {
  return qint16(u16(table, at));
}

// Packs the four letters with the first one highest, the same value as HarfBuzz's hb_tag_t, so
// referenceTable() can look tables up by it. Short names need their trailing space.
constexpr quint32 tag(const char* t) {
  return (quint32(quint8(t[0])) << 24) | (quint32(quint8(t[1])) << 16) | (quint32(quint8(t[2])) << 8) |
         quint32(quint8(t[3]));
}

// The tables a TrueType font program can need, read once from the font.
constexpr const char* kTables[] = {"head", "hhea", "maxp", "hmtx", "loca", "glyf", "cmap", "post", "name",
                                   "OS/2", "cvt ", "fpgm", "prep", "gasp", "CFF ", "vhea", "vmtx"};

// A typeface the pages use, embedded once however many sizes it is drawn at.
struct Typeface {
  QByteArray resource;  // the page resources' name for it
  QByteArray postScriptName;
  QHash<quint32, QByteArray> tables;
  bool trueType = false;  // glyf outlines, which the document embeds; other outlines are drawn as paths
  int unitsPerEm = 1000;
  std::vector<quint16> advances;  // font units, by glyph
  int box[4] = {0, 0, 0, 0};
  int ascent = 0, descent = 0, capHeight = 0;
  // What the writer's thread has seen of it, in page order: every glyph used, with its text when it has one.
  std::map<quint32, QString> used;

  double width(quint32 glyph) const {  // in thousandths of the size
    if (advances.empty()) return 0;
    // The table may stop early, and glyphs beyond it share the last advance. With 2048 units to
    // the em, an advance of 1024 gives 500.
    return advances[std::min<size_t>(glyph, advances.size() - 1)] * 1000.0 / unitsPerEm;
  }
};

// The size is left out on purpose: a face drawn at 8 and at 12 points has one key and is embedded
// once.
QByteArray keyOf(const QRawFont& raw) {
  return (raw.familyName() + u'|' + raw.styleName() + u'|' + QString::number(raw.weight()) + u'|' +
          QString::number(int(raw.style())))
      .toUtf8();
}

std::unique_ptr<Typeface> readTypeface(const QRawFont& raw, const QByteArray& key) {
  auto face = std::make_unique<Typeface>();
  // Made from the key alone, so a face gets the same resource name whichever thread meets it
  // first, and pages can use the name before the font is written.
  face->resource = "F" + QCryptographicHash::hash(key, QCryptographicHash::Sha1).toHex().left(8).toUpper();
  for (const char* t : kTables) {
    const QByteArray data = raw.fontTable(t);
    if (!data.isEmpty()) face->tables.insert(tag(t), data);
  }
  const QByteArray head = face->tables.value(tag("head"));
  const QByteArray hhea = face->tables.value(tag("hhea"));
  const QByteArray hmtx = face->tables.value(tag("hmtx"));
  face->trueType =
      face->tables.contains(tag("glyf")) && face->tables.contains(tag("loca")) && !head.isEmpty();
  // A missing head table reads as 0 here; the lower bound keeps the divisions by unitsPerEm from
  // dividing by zero.
  face->unitsPerEm = std::max<int>(16, u16(head, 18));
  const double toThousandths = 1000.0 / face->unitsPerEm;
  for (int i = 0; i < 4; ++i) face->box[i] = int(std::lround(s16(head, 36 + 2 * i) * toThousandths));
  face->ascent = int(std::lround(s16(hhea, 4) * toThousandths));
  face->descent = int(std::lround(s16(hhea, 6) * toThousandths));
  const QByteArray os2 = face->tables.value(tag("OS/2"));
  // The capital height is in OS/2 tables from version 2 on, as the two bytes at 88; for older or
  // shorter tables the ascent stands in.
  face->capHeight =
      u16(os2, 0) >= 2 && os2.size() >= 90 ? int(std::lround(s16(os2, 88) * toThousandths)) : face->ascent;
  // hhea tells how many full entries hmtx has. Each is four bytes, the advance and then the side
  // bearing, which is skipped; a truncated table ends the loop early.
  const int metrics = u16(hhea, 34);
  for (int i = 0; i < metrics && 4 * i + 2 <= hmtx.size(); ++i) face->advances.push_back(u16(hmtx, 4 * i));

  QString name = raw.familyName() + u'-' + raw.styleName();
  name.remove(u' ');
  QByteArray ps;
  // Only characters that need no escape in a PDF name are kept. A family name with none of them
  // may leave just the hyphen and the style.
  for (QChar c : name) {
    if ((c >= u'A' && c <= u'Z') || (c >= u'a' && c <= u'z') || (c >= u'0' && c <= u'9') || c == u'-')
      ps += char(c.unicode());
  }
  face->postScriptName = ps.isEmpty() ? QByteArray("Font") : ps;
  return face;
}

// Every typeface of the document, found by the page threads as they meet them.
class Typefaces {
 public:
  // The lock is held while the tables are read, so two threads meeting a new face cannot both read
  // it. The pointer stays valid as long as this object, since the map owns each face through a
  // unique_ptr. The lock does not cover Typeface::used, which belongs to the writer's thread.
  Typeface* of(const QRawFont& raw) {
    const QByteArray key = keyOf(raw);
    std::lock_guard lock(mutex_);
    auto it = byKey_.find(key);
    if (it != byKey_.end()) return it->second.get();
    return byKey_.emplace(key, readTypeface(raw, key)).first->second.get();
  }
  // In the order of their resource names, so that the file does not depend on which thread met a face first.
  std::vector<Typeface*> all() {
    std::lock_guard lock(mutex_);
    std::vector<Typeface*> faces;
    for (auto& [key, face] : byKey_) faces.push_back(face.get());
    std::sort(faces.begin(), faces.end(), [](auto* a, auto* b) { return a->resource < b->resource; });
    return faces;
  }

 private:
  std::mutex mutex_;
  std::map<QByteArray, std::unique_ptr<Typeface>> byKey_;
};

hb_blob_t* referenceTable(hb_face_t*, hb_tag_t t, void* user) {
  const auto* face = static_cast<const Typeface*>(user);
  const auto it = face->tables.constFind(t);
  if (it == face->tables.constEnd()) return hb_blob_get_empty();
  // The blob points into the face's own bytes without copying them, so the Typeface must outlive
  // the HarfBuzz face; subsetOf() destroys that before it returns.
  return hb_blob_create(it->constData(), unsigned(it->size()), HB_MEMORY_MODE_READONLY, nullptr, nullptr);
}

// The font program with the glyphs the document uses and no others; glyph numbers stay as they are, so the
// pages can name glyphs before the subset exists.
QByteArray subsetOf(const Typeface& face) {
  hb_face_t* whole = hb_face_create_for_tables(referenceTable, const_cast<Typeface*>(&face), nullptr);
  hb_subset_input_t* input = hb_subset_input_create_or_fail();
  if (!input) {
    hb_face_destroy(whole);
    throw std::bad_alloc();
  }
  hb_set_t* glyphs = hb_subset_input_glyph_set(input);
  // Glyph 0 is the one shown for a missing character, and a font program needs it even when no
  // page uses it.
  hb_set_add(glyphs, 0);
  for (const auto& [glyph, text] : face.used) hb_set_add(glyphs, glyph);
  hb_subset_input_set_flags(input, HB_SUBSET_FLAGS_RETAIN_GIDS);
  hb_face_t* subset = hb_subset_or_fail(whole, input);
  QByteArray program;
  if (subset) {
    hb_blob_t* blob = hb_face_reference_blob(subset);
    unsigned length = 0;
    const char* data = hb_blob_get_data(blob, &length);
    // Copies the bytes, since the blob they belong to is released next.
    program = QByteArray(data, qsizetype(length));
    hb_blob_destroy(blob);
    hb_face_destroy(subset);
  }
  hb_subset_input_destroy(input);
  hb_face_destroy(whole);
  return program;
}

// ---- pages

// One page's content, compressed, and the glyphs it used with the characters they were shaped from.
struct PageContent {
  QByteArray stream;
  // Gathered here and not put straight into Typeface::used, so that workers share no glyph map;
  // writePage() merges them in page order.
  std::vector<std::pair<Typeface*, std::vector<std::pair<quint32, QChar>>>> glyphs;
  std::vector<std::pair<Typeface*, quint32>> untexted;  // glyphs the text engine drew
  // Set when the page could not be built; writeReady() throws it again in the calling thread when
  // the page's turn comes.
  std::exception_ptr error;
};

// Builds page content in one thread: the layout, its fonts and the buffers stay with that thread.
class ContentBuilder {
 public:
  ContentBuilder(const ReportFrame& frame, const PageMetrics& metrics, Typefaces& typefaces)
      : layout_(frame, metrics), typefaces_(typefaces), pageHeight_(frame.pageHeight) {
    // Looked up once for each builder, so that a page's table text takes no lock on the typefaces.
    for (int s = 0; s < kStyles; ++s) styleFaces_[size_t(s)] = typefaces_.of(layout_.face(Style(s)).raw());
  }

  PageContent build(const Page& page) {
    layout_.layOut(page);
    out_.clear();
    PageContent content;

    const QList<QLineF>& rules = layout_.rules();
    if (!rules.isEmpty()) {
      // Black, one point wide, with square caps that run half a point past each end, so that rules
      // meeting at a corner leave no notch. All the lines form one path, stroked once.
      out_ += "0 G 1 w 2 J\n";
      for (const QLineF& r : rules) {
        point(r.x1(), r.y1());
        out_ += "m ";
        point(r.x2(), r.y2());
        out_ += "l\n";
      }
      out_ += "S\n";
    }

    out_ += "0 g\nBT\n";
    for (int s = 0; s < kStyles; ++s) {
      const PageLayout::Glyphs& g = layout_.glyphs()[size_t(s)];
      if (g.texts.empty()) continue;
      Typeface* face = styleFaces_[size_t(s)];
      // The layout's coordinates go into the page unscaled, so its pixel size is the size in
      // points.
      const double size = layout_.face(Style(s)).raw().pixelSize();
      font(*face, size);
      seen_.clear();
      for (const PageLayout::Glyphs::Text& t : g.texts) {
        show(*face, size, g.indexes.constData() + t.begin, g.positions.constData() + t.begin,
             t.end - t.begin);
        for (qsizetype i = 0; i < t.end - t.begin; ++i) {
          // The last glyph of an elided text is the ellipsis, while t.text still has the character
          // it replaced. If "Articles" is cut to five glyphs, the first four pair with A, r, t, i
          // and the fifth with U+2026. Copied text then shows the dots.
          const bool dots = t.elided && i == t.end - t.begin - 1;
          const QChar c = dots ? QChar(0x2026) : t.text[i];
          seen_.insert(g.indexes[t.begin + i], c);
        }
      }
      std::vector<std::pair<quint32, QChar>> glyphs(seen_.constKeyValueBegin(), seen_.constKeyValueEnd());
      std::sort(glyphs.begin(), glyphs.end(), [](auto& a, auto& b) { return a.first < b.first; });
      content.glyphs.emplace_back(face, std::move(glyphs));
    }
    out_ += "ET\n";

    for (const PageLayout::EngineText& t : layout_.engineTexts()) engineText(t, content);
    content.stream = deflated(out_);
    return content;
  }

 private:
  void point(double x, double y) {
    number(out_, x);
    out_ += ' ';
    // The layout measures down from the top, PDF up from the bottom: on a page 842 high, y = 100
    // becomes 742.
    number(out_, pageHeight_ - y);
    out_ += ' ';
  }

  void font(const Typeface& face, double size) {
    out_ += '/';
    out_ += face.resource;
    out_ += ' ';
    number(out_, size);
    out_ += " Tf\n";
  }

  // Glyphs at their places on one baseline: a text matrix at the first, then the glyphs, with a correction
  // wherever the font's own advances would have put a glyph away from its place by more than a fiftieth of a
  // point (kerning; the layout's advances are rounded to a 64th of a pixel, which the corrections leave
  // alone).
  void show(const Typeface& face, double size, const quint32* glyphs, const QPointF* at, qsizetype count) {
    if (count == 0) return;
    out_ += "1 0 0 1 ";
    point(at[0].x(), at[0].y());
    out_ += "Tm [<";
    double pen = at[0].x();
    for (qsizetype i = 0; i < count; ++i) {
      hex4(out_, glyphs[i]);
      if (i + 1 == count) break;
      // Follows where a viewer's pen will be after the glyph. TJ subtracts its numbers, in
      // thousandths of the size: at size 8 with a width of 500 the pen moves 4; if the next glyph
      // belongs at 3.9, the correction is 0.1 * 1000 / 8 = 12.5, to the left. Smaller gaps leave
      // the pen alone, so they add up and are corrected once they reach 0.02 together.
      pen += face.width(glyphs[i]) * size / 1000;
      if (std::abs(pen - at[i + 1].x()) >= 0.02) {
        out_ += "> ";
        number(out_, (pen - at[i + 1].x()) * 1000 / size);
        out_ += " <";
        pen = at[i + 1].x();
      }
    }
    out_ += ">] TJ\n";
  }

  // A text the glyph tables could not draw: laid out by the text engine, with its font fallback, and marked
  // with the characters it stands for, since its glyphs need not be one a character.
  void engineText(const PageLayout::EngineText& t, PageContent& content) {
    const QFont& f = layout_.face(t.style).font();
    const QString shown =
        t.elide ? QFontMetricsF(f).elidedText(t.text, Qt::ElideRight, int(t.box.width())) : t.text;
    if (shown.isEmpty()) return;
    QTextLayout layout(shown, f);
    layout.beginLayout();
    QTextLine line = layout.createLine();
    if (!line.isValid()) {
      layout.endLayout();
      return;
    }
    // Far wider than a page, so the text stays on one line; the natural width then serves to align
    // it.
    line.setLineWidth(1e6);
    layout.endLayout();
    const double width = line.naturalTextWidth();
    // Left unless told otherwise. A text 20 wide centred in a box from 100 to 160 starts at 100 +
    // (60 - 20) / 2 = 120.
    double x = t.box.left();
    if (t.align & Qt::AlignRight) {
      x = t.box.right() - width;
    } else if (t.align & Qt::AlignHCenter) {
      x = t.box.left() + (t.box.width() - width) / 2;
    }
    const double top = t.box.top() + (t.box.height() - line.height()) / 2;

    out_ += "/Span << /ActualText ";
    out_ += textString(shown);
    out_ += " >> BDC\n";
    for (const QGlyphRun& run : layout.glyphRuns()) {
      const QRawFont raw = run.rawFont();
      Typeface* face = typefaces_.of(raw);
      const QList<quint32> glyphs = run.glyphIndexes();
      QList<QPointF> at = run.positions();
      // The run's positions are relative to the layout and already include the baseline, so adding
      // the text's corner gives the place on the page.
      for (QPointF& p : at) p += QPointF(x, top);
      if (face->trueType) {
        out_ += "BT\n";
        font(*face, raw.pixelSize());
        for (qsizetype i = 0; i < glyphs.size(); ++i) {
          // One glyph at a time, each with its own text matrix: show() takes the height of its
          // first glyph for all, and a run may set marks higher or lower than their letters.
          show(*face, raw.pixelSize(), glyphs.constData() + i, at.constData() + i, 1);
          content.untexted.emplace_back(face, glyphs[i]);
        }
        out_ += "ET\n";
      } else {
        for (qsizetype i = 0; i < glyphs.size(); ++i) outline(raw.pathForGlyph(glyphs[i]).translated(at[i]));
      }
    }
    out_ += "EMC\n";
  }

  // Outlines of a font this writer does not embed, filled.
  void outline(const QPainterPath& path) {
    for (int i = 0; i < path.elementCount(); ++i) {
      const QPainterPath::Element e = path.elementAt(i);
      if (e.isMoveTo()) {
        point(e.x, e.y);
        out_ += "m\n";
      } else if (e.isLineTo()) {
        point(e.x, e.y);
        // Qt keeps a cubic curve as three elements, two control points and the end, which are the
        // operands of "c". The extra two are skipped so they are not read as elements of their
        // own.
        out_ += "l\n";
      } else if (e.isCurveTo() && i + 2 < path.elementCount()) {
        point(e.x, e.y);
        point(path.elementAt(i + 1).x, path.elementAt(i + 1).y);
        point(path.elementAt(i + 2).x, path.elementAt(i + 2).y);
        out_ += "c\n";
        i += 2;
      }
    }
    // f fills by winding number and f* by the even-odd rule; the wrong one would fill or lose the
    // holes in letters. Either closes open subpaths itself.
    if (path.elementCount() > 0) out_ += path.fillRule() == Qt::WindingFill ? "f\n" : "f*\n";
  }

  PageLayout layout_;
  Typefaces& typefaces_;
  const double pageHeight_;
  std::array<Typeface*, kStyles> styleFaces_{};
  QByteArray out_;
  QHash<quint32, QChar> seen_;
};

// Objects the writer numbers before it knows their content.
constexpr int kCatalog = 1, kPages = 2, kInfo = 3, kResources = 4, kFirstFree = 5;

}  // namespace

struct PdfWriter::State {
  State(QIODevice& d, const ReportFrame& f, const PageMetrics& m, Options o)
      : device(d), frame(f), metrics(m), options(std::move(o)) {
    int threads = options.threads > 0 ? options.threads : std::clamp(QThread::idealThreadCount(), 1, 8);
    // Room for a page in work and one waiting for each thread, and two more: four threads allow
    // ten pages in flight.
    maxInFlight = 2 * threads + 2;
    // Reserves numbers 0 to 4, so the first newObject() returns 5.
    offsets.resize(kFirstFree, 0);
    // The four bytes above 127 in the second line tell tools that the file is binary.
    write("%PDF-1.5\n%\xE2\xE3\xCF\xD3\n");
    for (int i = 0; i < threads; ++i) workers.emplace_back([this] { work(); });
  }

  ~State() {
    {
      // The flag is set under the lock so that a worker between its test and its wait cannot miss
      // it. The threads are joined before the members go, since they use the queue, the typefaces
      // and the caller's frame until they end.
      std::lock_guard lock(mutex);
      stopping = true;
      jobs.clear();  // a report given up: the pages not started are not wanted
    }
    jobReady.notify_all();
    for (std::thread& t : workers) t.join();
  }

  void work() {
    std::unique_ptr<ContentBuilder> builder;
    std::exception_ptr setupError;
    try {
      // Made inside the worker because a QRawFont belongs to the thread that creates it.
      builder = std::make_unique<ContentBuilder>(frame, metrics, typefaces);
    } catch (...) {
      // The thread goes on after a failed setup and answers each job with the error; if it ended
      // instead, writeReady(true) could wait forever for a page nobody takes.
      setupError = std::current_exception();
    }
    for (;;) {
      std::pair<qint64, Page> job;
      {
        std::unique_lock lock(mutex);
        jobReady.wait(lock, [this] { return stopping || !jobs.empty(); });
        if (jobs.empty()) return;
        job = std::move(jobs.front());
        jobs.pop_front();
      }
      PageContent content;
      if (setupError) {
        content.error = setupError;
      } else {
        try {
          content = builder->build(job.second);
        } catch (...) {
          content.error = std::current_exception();
        }
      }
      {
        std::lock_guard lock(mutex);
        done.emplace(job.first, std::move(content));
      }
      pageDone.notify_all();
    }
  }

  // Writes the pages that are done, in order; with `all`, waits for every page handed over.
  void writeReady(bool all) {
    for (;;) {
      PageContent content;
      {
        std::unique_lock lock(mutex);
        if (all) {
          // The second condition ends the wait when nothing is outstanding, which is also the case
          // of a report without pages.
          pageDone.wait(lock, [this] { return done.count(written) != 0 || written == handedOver; });
        }
        // Only the next page in order will do: if page 5 is done before page 4, it stays in the
        // map until page 4 has been written.
        const auto it = done.find(written);
        if (it == done.end()) return;
        content = std::move(it->second);
        done.erase(it);
      }
      if (content.error) std::rethrow_exception(content.error);
      // Outside the lock, so that a slow device does not keep the workers from taking jobs or
      // delivering pages.
      writePage(content);
      ++written;
    }
  }

  void addPage(Page page) {
    for (;;) {
      writeReady(false);
      std::unique_lock lock(mutex);
      if (handedOver - written < maxInFlight) break;
      // Waits for the next page in order, not just any, because only writing that one lowers the
      // number in flight. The loop then writes it and tests again.
      pageDone.wait(lock, [this] { return done.count(written) != 0; });
    }
    {
      std::lock_guard lock(mutex);
      jobs.emplace_back(handedOver++, std::move(page));
    }
    jobReady.notify_one();
  }

  void write(const QByteArray& bytes) {
    // A failed write is only remembered, and finish() returns false for it.
    if (device.write(bytes) != bytes.size()) failed = true;
    // Counted here and not asked of the device, so offsets start from the writer's first byte and
    // a sequential device will do.
    position += bytes.size();
  }

  // Gives out a number before the object exists, so others can refer to it. Each number must later
  // be written through beginObject(), or the cross-reference table keeps offset 0 for it.
  int newObject() {
    offsets.push_back(0);
    return int(offsets.size()) - 1;
  }

  void beginObject(int id) {
    offsets[size_t(id)] = position;
    QByteArray head;
    integer(head, id);
    head += " 0 obj\n";
    write(head);
  }

  void object(int id, const QByteArray& body) {
    beginObject(id);
    write(body + "\nendobj\n");
  }

  // The data must already be deflated when compressed is true: the flag only names the filter, and
  // the length is that of the bytes as given.
  void stream(int id, const QByteArray& data, const QByteArray& extra = {}, bool compressed = true) {
    beginObject(id);
    QByteArray dict("<< /Length ");
    integer(dict, data.size());
    if (compressed) dict += " /Filter /FlateDecode";
    dict += extra;
    dict += " >>\nstream\n";
    write(dict);
    write(data);
    write("\nendstream\nendobj\n");
  }

  static QByteArray ref(int id) {
    QByteArray r;
    integer(r, id);
    r += " 0 R";
    return r;
  }

  void writePage(const PageContent& content) {
    const int contents = newObject();
    stream(contents, content.stream);
    const int page = newObject();
    QByteArray dict("<< /Type /Page /Parent 2 0 R /MediaBox [0 0 ");
    number(dict, frame.pageWidth);
    dict += ' ';
    number(dict, frame.pageHeight);
    // The 2 and the 4 are kPages and kResources, written only in finish(). The texts here, in the
    // catalog and in the trailer must change with those constants.
    dict += "] /Resources 4 0 R /Contents " + ref(contents) + " >>";
    object(page, dict);
    pageObjects.push_back(page);
    for (const auto& [face, glyphs] : content.glyphs) {
      for (const auto& [glyph, c] : glyphs) {
        // The first character in page order wins, so the text kept for a glyph does not depend on
        // which worker finished first.
        const auto [it, added] = face->used.try_emplace(glyph, QString(c));
        if (!added && it->second.isEmpty()) it->second = QString(c);  // met first in a text the engine drew
      }
    }
    // An empty text puts the glyph in the subset and the widths but leaves it out of toUnicode();
    // the ActualText around it carries its characters.
    for (const auto& [face, glyph] : content.untexted) face->used.try_emplace(glyph, QString());
  }

  QByteArray toUnicode(const Typeface& face) {
    QByteArray cmap(
        "/CIDInit /ProcSet findresource begin\n12 dict begin\nbegincmap\n"
        "/CIDSystemInfo << /Registry (Adobe) /Ordering (UCS) /Supplement 0 >> def\n"
        "/CMapName /Adobe-Identity-UCS def\n/CMapType 2 def\n"
        "1 begincodespacerange\n<0000> <FFFF>\nendcodespacerange\n");
    std::vector<std::pair<quint32, QString>> entries;
    for (const auto& [glyph, text] : face.used) {
      if (!text.isEmpty()) entries.emplace_back(glyph, text);
    }
    // The format allows at most 100 entries in a block, so 250 glyphs give blocks of 100, 100 and
    // 50.
    for (size_t i = 0; i < entries.size(); i += 100) {
      const size_t n = std::min<size_t>(100, entries.size() - i);
      integer(cmap, qint64(n));
      cmap += " beginbfchar\n";
      for (size_t j = i; j < i + n; ++j) {
        cmap += '<';
        hex4(cmap, entries[j].first);
        cmap += "> <";
        for (QChar c : entries[j].second) hex4(cmap, c.unicode());
        cmap += ">\n";
      }
      cmap += "endbfchar\n";
    }
    cmap += "endcmap\nCMapName currentdict /CMap defineresource pop\nend\nend\n";
    return cmap;
  }

  // The font's objects; returns the Type 0 font's number.
  int writeFont(Typeface& face) {
    // Six letters that name this subset, as the format asks of a subset's name.
    QByteArray glyphList = face.postScriptName;
    for (const auto& [glyph, text] : face.used) {
      glyphList += ',';
      integer(glyphList, glyph);
    }
    const QByteArray sum = QCryptographicHash::hash(glyphList, QCryptographicHash::Sha1);
    QByteArray prefix;
    // Each of the first six hash bytes gives a letter: 30 % 26 = 4 is E. The same font with the
    // same glyphs therefore gets the same name.
    for (int i = 0; i < 6; ++i) prefix += char('A' + quint8(sum[i]) % 26);
    const QByteArray name = prefix + '+' + face.postScriptName;

    const QByteArray program = subsetOf(face);
    const int file = newObject();
    // Length1 is the size before compression, unlike the Length that stream() writes.
    QByteArray length1(" /Length1 ");
    integer(length1, program.size());
    stream(file, deflated(program), length1);

    const int descriptor = newObject();
    QByteArray d("<< /Type /FontDescriptor /FontName /" + name + " /Flags 4 /FontBBox [");
    for (int i = 0; i < 4; ++i) {
      if (i) d += ' ';
      integer(d, face.box[i]);
    }
    d += "] /ItalicAngle 0 /Ascent ";
    integer(d, face.ascent);
    d += " /Descent ";
    integer(d, face.descent);
    d += " /CapHeight ";
    integer(d, face.capHeight);
    d += " /StemV 80 /FontFile2 " + ref(file) + " >>";
    object(descriptor, d);

    const int cidFont = newObject();
    // A character code is the glyph number itself, through Identity-H and the identity map. That
    // holds only while the subset keeps the original glyph numbers.
    QByteArray c(
        "<< /Type /Font /Subtype /CIDFontType2 /BaseFont /" + name +
        " /CIDSystemInfo << /Registry (Adobe) /Ordering (Identity) /Supplement 0 >> /FontDescriptor " +
        ref(descriptor) + " /CIDToGIDMap /Identity /DW 1000 /W [");
    // Widths are grouped in runs of consecutive glyphs: 0, 5 and 6 give "0 [w0] 5 [w5 w6]".
    // Starting at -2 makes glyph 0 open a run, since -1 would take it for a continuation.
    qint64 last = -2;
    for (const auto& [glyph, text] : face.used) {
      if (qint64(glyph) != last + 1) {
        if (last >= 0) c += "] ";
        integer(c, glyph);
        c += " [";
      } else {
        c += ' ';
      }
      number(c, face.width(glyph));
      last = glyph;
    }
    if (last >= 0) c += ']';
    c += "] >>";
    object(cidFont, c);

    const int unicode = newObject();
    stream(unicode, deflated(toUnicode(face)));

    const int type0 = newObject();
    object(type0, "<< /Type /Font /Subtype /Type0 /BaseFont /" + name +
                      " /Encoding /Identity-H /DescendantFonts [" + ref(cidFont) + "] /ToUnicode " +
                      ref(unicode) + " >>");
    return type0;
  }

  bool finish() {
    writeReady(true);
    // A document without pages gets one empty page. It goes past the queue, so pagesWritten() does
    // not count it.
    if (pageObjects.empty()) {
      PageContent empty;
      empty.stream = deflated(QByteArray());
      writePage(empty);
    }

    QByteArray fonts;
    for (Typeface* face : typefaces.all()) {
      // The builders register a face for every style, including styles that no page drew with.
      if (face->used.empty() || !face->trueType) continue;
      const int id = writeFont(*face);
      fonts += '/' + face->resource + ' ' + ref(id) + ' ';
    }
    object(kResources, "<< /ProcSet [/PDF /Text] /Font << " + fonts + ">> >>");

    QByteArray kids("<< /Type /Pages /Count ");
    integer(kids, qint64(pageObjects.size()));
    kids += " /Kids [";
    for (size_t i = 0; i < pageObjects.size(); ++i) {
      kids += (i % 16 == 0) ? '\n' : ' ';
      kids += ref(pageObjects[i]);
    }
    kids += "\n] >>";
    object(kPages, kids);
    object(kCatalog, "<< /Type /Catalog /Pages 2 0 R >>");
    const QDateTime utc = options.created.toUTC();
    object(kInfo, "<< /Title " + textString(options.title) + " /Creator " + textString(options.creator) +
                      " /Producer " + textString(QStringLiteral("Dalvemo")) + " /CreationDate (D:" +
                      utc.toString(QStringLiteral("yyyyMMddHHmmss")).toLatin1() + "Z) >>");

    // Taken before the table is written, because startxref must point at its first byte.
    const qint64 xref = position;
    QByteArray table("xref\n0 ");
    integer(table, qint64(offsets.size()));
    table += "\n0000000000 65535 f \n";
    for (size_t i = 1; i < offsets.size(); ++i) {
      char line[21];
      std::snprintf(line, sizeof line, "%010lld 00000 n \n", static_cast<long long>(offsets[i]));
      // Every entry must be exactly 20 bytes, as readers find entry n by multiplying: offset 15
      // gives "0000000015 00000 n ", then the line feed. The 21st byte of the buffer is the
      // terminator and is left out.
      table.append(line, 20);
    }
    const QByteArray id =
        QCryptographicHash::hash(textString(options.title) + utc.toString(Qt::ISODateWithMs).toLatin1() +
                                     QByteArray::number(qulonglong(pageObjects.size())) +
                                     QByteArray::number(position),
                                 QCryptographicHash::Md5)
            .toHex();
    table += "trailer\n<< /Size ";
    integer(table, qint64(offsets.size()));
    table += " /Root 1 0 R /Info 3 0 R /ID [<" + id + "> <" + id + ">] >>\nstartxref\n";
    integer(table, xref);
    table += "\n%%EOF\n";
    write(table);
    return !failed;
  }

  // The device and the frame are only referred to and must outlive the writer; the metrics and
  // options are copies.
  QIODevice& device;
  const ReportFrame& frame;
  const PageMetrics metrics;
  const Options options;
  Typefaces typefaces;

  std::mutex mutex;
  std::condition_variable jobReady, pageDone;
  std::deque<std::pair<qint64, Page>> jobs;
  std::map<qint64, PageContent> done;
  // Pages count from 0, and the calling thread alone changes these, so it can read them without
  // the lock.
  qint64 handedOver = 0, written = 0, maxInFlight = 4;
  bool stopping = false;
  std::vector<std::thread> workers;

  qint64 position = 0;
  bool failed = false;
  std::vector<qint64> offsets;  // by object number; 0 is the free list's head
  std::vector<int> pageObjects;
};

PdfWriter::PdfWriter(QIODevice& device, const ReportFrame& frame, const PageMetrics& metrics, Options options)
    : d_(std::make_unique<State>(device, frame, metrics, std::move(options))) {}

// Defined here because the unique_ptr needs the whole of State to destroy it. Without finish(),
// this drops the waiting pages and leaves the file without its closing table.
PdfWriter::~PdfWriter() = default;

void PdfWriter::addPage(Page page) {
  d_->addPage(std::move(page));
}

bool PdfWriter::finish() {
  return d_->finish();
}

// Lags behind addPage() by the pages still in flight until finish() has returned.
int PdfWriter::pagesWritten() const {
  return int(d_->written);
}

}  // namespace suite::report_runner
