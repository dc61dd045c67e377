#include "PdfWriter.h"

#include <hb-subset.h>
#include <libdeflate.h>

#include <QCryptographicHash>
#include <QFontMetricsF>
#include <QGlyphRun>
#include <QHash>
#include <QIODevice>
#include <QImage>
#include <QPainter>
#include <QPainterPath>
#include <QTextLayout>
#include <QTransform>
#include <algorithm>
#include <charconv>
#include <cmath>
#include <condition_variable>
#include <deque>
#include <exception>
#include <limits>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <set>
#include <thread>
#include <tuple>

#include "SrgbProfile.h"
#include "suite/jobs/Pool.h"
#include "suite/report_runner/pages/PageLayout.h"

namespace suite::report_runner {

namespace {

// ---- PDF's own notation

// A thousandth of a point is finer than any printer.
void number(QByteArray& out, double v) {
  const double rounded = std::round(v * 1000) / 1000;
  if (rounded == 0) {
    out += '0';
    return;
  }
  char buf[40];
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

void hex4(QByteArray& out, quint32 v) {
  static constexpr char kDigits[] = "0123456789ABCDEF";
  const char digits[4] = {kDigits[(v >> 12) & 15], kDigits[(v >> 8) & 15], kDigits[(v >> 4) & 15],
                          kDigits[v & 15]};
  out.append(digits, 4);
}

// A glyph's two bytes in a literal string, half the bytes of hexadecimal for the pages' compression to read:
// the string's delimiters and its escape escaped, and a carriage return or a line feed as its escape, since a
// reader takes either for the end of a line.
void code(QByteArray& out, quint32 glyph) {
  for (const char byte : {char((glyph >> 8) & 0xFF), char(glyph & 0xFF)}) {
    switch (byte) {
      case '(':
      case ')':
      case '\\':
        out += '\\';
        out += byte;
        break;
      case '\r':
        out += "\\r";
        break;
      case '\n':
        out += "\\n";
        break;
      default:
        out += byte;
    }
  }
}

// A text string as UTF-16 with its byte order mark, in hexadecimal: any character, nothing to escape.
QByteArray textString(const QString& s) {
  QByteArray out("<FEFF");
  for (QChar c : s) hex4(out, c.unicode());
  out += '>';
  return out;
}

// The streams' compression, chosen by measurement (bench/RESULTS.md): libdeflate's fastest level takes a
// third less of the CPU than zlib's default for the pages of a large report, which on two processors is what
// bounds it, for a file a fifth larger; its compressor is made once per thread, where zlib makes its state
// again for every stream (a page's number is a stream of a few dozen bytes).
constexpr int kDeflateLevel = DALVEMO_DEFLATE_LEVEL;

QByteArray deflated(const QByteArray& data) {
  thread_local const std::unique_ptr<libdeflate_compressor, void (*)(libdeflate_compressor*)> compressor(
      libdeflate_alloc_compressor(kDeflateLevel), libdeflate_free_compressor);
  if (!compressor) throw std::bad_alloc();
  QByteArray out(qsizetype(libdeflate_zlib_compress_bound(compressor.get(), size_t(data.size()))),
                 Qt::Uninitialized);
  const size_t size = libdeflate_zlib_compress(compressor.get(), data.constData(), size_t(data.size()),
                                               out.data(), size_t(out.size()));
  if (size == 0) throw std::bad_alloc();  // within the bound it cannot run out of room
  out.truncate(qsizetype(size));
  return out;
}

// ---- fonts

quint16 u16(const QByteArray& table, qsizetype at) {
  if (at + 2 > table.size()) return 0;
  return quint16((quint8(table[at]) << 8) | quint8(table[at + 1]));
}

qint16 s16(const QByteArray& table, qsizetype at) {
  return qint16(u16(table, at));
}

constexpr quint32 tag(const char* t) {
  return (quint32(quint8(t[0])) << 24) | (quint32(quint8(t[1])) << 16) | (quint32(quint8(t[2])) << 8) |
         quint32(quint8(t[3]));
}

// The tables a font program can need, read once from the font: TrueType outlines (glyf) or CFF ones.
constexpr const char* kTables[] = {"head", "hhea", "maxp", "hmtx", "loca", "glyf", "cmap", "post", "name",
                                   "OS/2", "cvt ", "fpgm", "prep", "gasp", "CFF ", "vhea", "vmtx", "VORG"};
// Any of these and the face draws in colour (bitmaps, layers, SVG), which no font program of a PDF carries.
constexpr const char* kColourTables[] = {"CBLC", "COLR", "sbix", "SVG "};

// How the writer puts a face into the document.
enum class Program {
  TrueType,  // embedded, glyf outlines
  Cff,       // embedded, CFF outlines in an OpenType wrapper
  None,      // not embedded (a colour, bitmap, Type 1 or CFF2 face, or one its licence keeps out): its glyphs
             // are drawn as paths
};

// A typeface the pages use, embedded once however many sizes it is drawn at.
struct Typeface {
  QByteArray resource;  // the page resources' name for it
  QByteArray postScriptName;
  QHash<quint32, QByteArray> tables;
  Program program = Program::None;
  bool colour = false;
  int unitsPerEm = 1000;
  std::vector<quint16> advances;  // font units, by glyph
  // The descriptor's figures, in thousandths of the size, read from the face's own tables.
  int box[4] = {0, 0, 0, 0};
  int ascent = 0, descent = 0, capHeight = 0, xHeight = 0, stemV = 0, flags = 0;
  double italicAngle = 0;
  // What the writer's thread has seen of it, in page order: every glyph shown as text, with the characters of
  // its first showing.
  std::map<quint32, QString> used;

  bool embedded() const { return program != Program::None; }
  double width(quint32 glyph) const {  // in thousandths of the size
    if (advances.empty()) return 0;
    return advances[std::min<size_t>(glyph, advances.size() - 1)] * 1000.0 / unitsPerEm;
  }
};

QByteArray keyOf(const QRawFont& raw) {
  return (raw.familyName() + u'|' + raw.styleName() + u'|' + QString::number(raw.weight()) + u'|' +
          QString::number(int(raw.style())))
      .toUtf8();
}

quint32 u32(const QByteArray& table, qsizetype at) {
  return (quint32(u16(table, at)) << 16) | u16(table, at + 2);
}

QByteArray subsetOf(const Typeface& face);

// The descriptor's flags as the format has them: fixed pitch 1, serif 2, symbolic 4, non-symbolic 32,
// italic 64.
int flagsOf(const Typeface& face) {
  const QByteArray post = face.tables.value(tag("post"));
  const QByteArray os2 = face.tables.value(tag("OS/2"));
  const QByteArray head = face.tables.value(tag("head"));
  const QByteArray cmap = face.tables.value(tag("cmap"));
  int flags = 0;
  if (u32(post, 12) != 0) flags |= 1;
  // The IBM font class of OS/2 names the serif families (oldstyle, transitional, modern, clarendon, slab,
  // freeform).
  const int familyClass = u16(os2, 30) >> 8;
  if ((familyClass >= 1 && familyClass <= 5) || familyClass == 7) flags |= 2;
  // A face with a symbol encoding and none for Unicode holds no standard Latin characters.
  bool symbol = false, unicode = false;
  for (int i = 0, n = u16(cmap, 2); i < n; ++i) {
    const int platform = u16(cmap, 4 + 8 * i), encoding = u16(cmap, 6 + 8 * i);
    if (platform == 3 && encoding == 0) symbol = true;
    if (platform == 0 || (platform == 3 && (encoding == 1 || encoding == 10))) unicode = true;
  }
  flags |= symbol && !unicode ? 4 : 32;
  if ((u16(os2, 62) & 1) || (u16(head, 44) & 2) || face.italicAngle != 0) flags |= 64;
  return flags;
}

std::unique_ptr<Typeface> readTypeface(const QRawFont& raw, const QByteArray& key) {
  auto face = std::make_unique<Typeface>();
  face->resource = "F" + QCryptographicHash::hash(key, QCryptographicHash::Sha1).toHex().left(8).toUpper();
  for (const char* t : kTables) {
    const QByteArray data = raw.fontTable(t);
    if (!data.isEmpty()) face->tables.insert(tag(t), data);
  }
  for (const char* t : kColourTables) face->colour = face->colour || !raw.fontTable(t).isEmpty();
  const QByteArray head = face->tables.value(tag("head"));
  const QByteArray hhea = face->tables.value(tag("hhea"));
  const QByteArray hmtx = face->tables.value(tag("hmtx"));
  const QByteArray os2 = face->tables.value(tag("OS/2"));
  const QByteArray post = face->tables.value(tag("post"));
  face->unitsPerEm = std::max<int>(16, u16(head, 18));
  const double toThousandths = 1000.0 / face->unitsPerEm;
  for (int i = 0; i < 4; ++i) face->box[i] = int(std::lround(s16(head, 36 + 2 * i) * toThousandths));
  face->ascent = int(std::lround(s16(hhea, 4) * toThousandths));
  face->descent = int(std::lround(s16(hhea, 6) * toThousandths));
  const bool version2 = u16(os2, 0) >= 2 && os2.size() >= 90;
  face->capHeight =
      version2 && s16(os2, 88) > 0 ? int(std::lround(s16(os2, 88) * toThousandths)) : face->ascent;
  face->xHeight = version2 ? std::max(0, int(std::lround(s16(os2, 86) * toThousandths))) : 0;
  face->italicAngle = qint32(u32(post, 4)) / 65536.0;
  // The vertical stems' width, which OS/2 does not hold: estimated from the weight class it does, as
  // thin faces have stems near 50 thousandths and black ones near 200.
  const int weight = os2.size() >= 6 ? std::clamp<int>(u16(os2, 4), 100, 900) : 400;
  face->stemV = int(std::lround(50 + (weight / 65.0) * (weight / 65.0)));
  face->flags = flagsOf(*face);
  const int metrics = u16(hhea, 34);
  for (int i = 0; i < metrics && 4 * i + 2 <= hmtx.size(); ++i) face->advances.push_back(u16(hmtx, 4 * i));

  // A licence that allows no embedding, or bitmaps only, keeps the face out: its glyphs are drawn as paths.
  const int fsType = u16(os2, 8);
  const bool licensed = (fsType & 0x000F) != 2 && (fsType & 0x0200) == 0;
  if (!face->colour && licensed && !head.isEmpty() && !hmtx.isEmpty()) {
    if (face->tables.contains(tag("glyf")) && face->tables.contains(tag("loca"))) {
      face->program = Program::TrueType;
    } else if (face->tables.contains(tag("CFF "))) {
      face->program = Program::Cff;
    }
    // What the subsetter cannot take now it would not take at the end, after the pages named the face.
    if (face->embedded() && subsetOf(*face).isEmpty()) face->program = Program::None;
  }
  if (!face->embedded()) face->tables.clear();

  QString name = raw.familyName() + u'-' + raw.styleName();
  name.remove(u' ');
  QByteArray ps;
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

// A glyph that no font program of the document carries: of a colour face (emoji), drawn as an image as the
// preview's painter draws it; of a face the writer cannot embed (Type 1, CFF2, bitmaps), drawn as its
// outline, or as an image where it has none. Each is a Type 3 font of its own, so that it is still text that
// readers give back, and whose resource name, made from the face and the glyph, does not depend on which
// thread met it first.
struct DrawnGlyph {
  QByteArray resource;
  QPainterPath path;  // the outline, in thousandths of the size, y up; empty: the image
  QImage image;       // ARGB, at kImagePixels to the em
  double advance = 0, ascent = 0, descent = 0;  // thousandths of the size
  QString text;                                 // its first showing's characters, in page order
  bool used = false;
  bool blank = false;  // no ink at all: a space
};

constexpr int kImagePixels = 128;

class DrawnGlyphs {
 public:
  DrawnGlyph* of(const QRawFont& raw, const Typeface& face, quint32 glyph) {
    QByteArray key = face.resource;
    key += ':';
    integer(key, glyph);
    std::lock_guard lock(mutex_);
    auto& slot = byKey_[key];
    if (!slot) {
      slot = std::make_unique<DrawnGlyph>();
      slot->resource =
          "C" + QCryptographicHash::hash(key, QCryptographicHash::Sha1).toHex().left(8).toUpper();
      if (face.colour || !outline(raw, glyph, *slot)) render(raw, glyph, *slot);
    }
    return slot.get();
  }
  std::vector<DrawnGlyph*> used() {
    std::lock_guard lock(mutex_);
    std::vector<DrawnGlyph*> glyphs;
    for (auto& [key, glyph] : byKey_) {
      if (glyph->used) glyphs.push_back(glyph.get());
    }
    std::sort(glyphs.begin(), glyphs.end(), [](auto* a, auto* b) { return a->resource < b->resource; });
    return glyphs;
  }

 private:
  // False when the glyph has no outline (a bitmap face's, or a space's).
  static bool outline(QRawFont raw, quint32 glyph, DrawnGlyph& out) {
    raw.setPixelSize(1000);
    const QPainterPath path = raw.pathForGlyph(glyph);
    if (path.isEmpty()) return false;
    out.path = QTransform::fromScale(1, -1).map(path);
    QPointF advance;
    raw.advancesForGlyphIndexes(&glyph, &advance, 1);
    out.advance = advance.x();
    out.ascent = raw.ascent();
    out.descent = raw.descent();
    return true;
  }

  static void render(QRawFont raw, quint32 glyph, DrawnGlyph& out) {
    raw.setPixelSize(kImagePixels);
    QPointF advance;
    raw.advancesForGlyphIndexes(&glyph, &advance, 1);
    const double ascent = raw.ascent(), descent = raw.descent();
    QImage image(std::max(1, int(std::ceil(advance.x()))), std::max(1, int(std::ceil(ascent + descent))),
                 QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::transparent);
    {
      QPainter painter(&image);
      QGlyphRun run;
      run.setRawFont(raw);
      run.setGlyphIndexes({glyph});
      run.setPositions({QPointF(0, ascent)});
      painter.drawGlyphRun(QPointF(), run);
    }
    out.image = image.convertToFormat(QImage::Format_ARGB32);
    out.blank = true;
    for (int y = 0; y < out.image.height() && out.blank; ++y) {
      const auto* line = reinterpret_cast<const QRgb*>(out.image.constScanLine(y));
      out.blank = std::all_of(line, line + out.image.width(), [](QRgb p) { return qAlpha(p) == 0; });
    }
    out.advance = advance.x() * 1000 / kImagePixels;
    out.ascent = ascent * 1000 / kImagePixels;
    out.descent = descent * 1000 / kImagePixels;
  }

  std::mutex mutex_;
  std::map<QByteArray, std::unique_ptr<DrawnGlyph>> byKey_;
};

hb_blob_t* referenceTable(hb_face_t*, hb_tag_t t, void* user) {
  const auto* face = static_cast<const Typeface*>(user);
  const auto it = face->tables.constFind(t);
  if (it == face->tables.constEnd()) return hb_blob_get_empty();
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
  hb_set_add(glyphs, 0);
  for (const auto& [glyph, text] : face.used) hb_set_add(glyphs, glyph);
  hb_subset_input_set_flags(input, HB_SUBSET_FLAGS_RETAIN_GIDS);
  hb_face_t* subset = hb_subset_or_fail(whole, input);
  QByteArray program;
  if (subset) {
    hb_blob_t* blob = hb_face_reference_blob(subset);
    unsigned length = 0;
    const char* data = hb_blob_get_data(blob, &length);
    program = QByteArray(data, qsizetype(length));
    hb_blob_destroy(blob);
    hb_face_destroy(subset);
  }
  hb_subset_input_destroy(input);
  hb_face_destroy(whole);
  return program;
}

// ---- pages

// One glyph shown as text, with the characters it was shaped from.
struct Texted {
  Typeface* face;
  quint32 glyph;
  QString text;
};

// One page's content, compressed, and the glyphs it showed as text, the first showing of each in page order.
struct PageContent {
  QByteArray stream;
  std::vector<Texted> texted;
  std::vector<std::pair<DrawnGlyph*, QString>> drawn;  // drawn glyphs, each at its first showing
  std::exception_ptr error;
};

// A glyph of the text engine's layout: its run, and its place in the run.
struct GlyphRef {
  qsizetype run, index;
  friend bool operator<(GlyphRef a, GlyphRef b) {
    return std::tie(a.run, a.index) < std::tie(b.run, b.index);
  }
};

bool sameGlyphs(const QList<QGlyphRun>& a, const QList<QGlyphRun>& b) {
  if (a.size() != b.size()) return false;
  for (qsizetype i = 0; i < a.size(); ++i) {
    if (a[i].glyphIndexes() != b[i].glyphIndexes() || a[i].positions() != b[i].positions()) return false;
  }
  return true;
}

// The characters each glyph of a laid-out text stands for, and the glyphs in the order of the characters
// (logical order, which is the order readers give back text that follows the content's order). A cluster of
// one glyph stands for all its characters (a ligature, a letter with its marks); a cluster of as many glyphs
// as characters pairs them in order; in any other cluster the first glyph stands for them all and the others
// for none.
struct TextOrder {
  std::vector<GlyphRef> order;
  std::map<GlyphRef, QString> texts;
};

TextOrder textOrder(const QTextLayout& layout, const QList<QGlyphRun>& runs) {
  TextOrder result;
  const QString& text = layout.text();
  std::set<GlyphRef> placed;
  auto locate = [&](const QGlyphRun& part, qsizetype i) -> std::optional<GlyphRef> {
    const quint32 glyph = part.glyphIndexes()[i];
    const QPointF at = part.positions()[i];
    for (qsizetype r = 0; r < runs.size(); ++r) {
      if (runs[r].rawFont() != part.rawFont()) continue;
      const QList<quint32> glyphs = runs[r].glyphIndexes();
      const QList<QPointF> positions = runs[r].positions();
      for (qsizetype g = 0; g < glyphs.size(); ++g) {
        if (glyphs[g] == glyph && std::abs(positions[g].x() - at.x()) < 0.01 &&
            std::abs(positions[g].y() - at.y()) < 0.01)
          return GlyphRef{r, g};
      }
    }
    return std::nullopt;
  };
  for (qsizetype c = 0; c < text.size();) {
    const QList<QGlyphRun> part = layout.glyphRuns(int(c), 1);
    qsizetype end = c + 1;
    while (end < text.size() && sameGlyphs(layout.glyphRuns(int(end), 1), part)) ++end;
    std::vector<GlyphRef> glyphs;
    for (const QGlyphRun& p : part) {
      std::vector<GlyphRef> ofRun;
      for (qsizetype i = 0; i < p.glyphIndexes().size(); ++i) {
        if (const auto ref = locate(p, i); ref && !placed.count(*ref)) ofRun.push_back(*ref);
      }
      if (p.isRightToLeft()) std::reverse(ofRun.begin(), ofRun.end());
      glyphs.insert(glyphs.end(), ofRun.begin(), ofRun.end());
    }
    const QStringView chars = QStringView(text).mid(c, end - c);
    std::vector<QStringView> points;  // the cluster's characters, a surrogate pair as one
    for (qsizetype i = 0; i < chars.size(); ++i) {
      const bool pair = chars[i].isHighSurrogate() && i + 1 < chars.size() && chars[i + 1].isLowSurrogate();
      points.push_back(chars.mid(i, pair ? 2 : 1));
      if (pair) ++i;
    }
    for (size_t i = 0; i < glyphs.size(); ++i) {
      if (glyphs.size() == points.size()) {
        result.texts[glyphs[i]] = points[i].toString();
      } else if (i == 0) {
        result.texts[glyphs[i]] = chars.toString();
      }
      placed.insert(glyphs[i]);
      result.order.push_back(glyphs[i]);
    }
    c = end;
  }
  // A glyph no character claimed is drawn all the same.
  for (qsizetype r = 0; r < runs.size(); ++r) {
    for (qsizetype g = 0; g < runs[r].glyphIndexes().size(); ++g) {
      if (!placed.count(GlyphRef{r, g})) result.order.push_back(GlyphRef{r, g});
    }
  }
  return result;
}

// A path's operators as they stand, filled.
QByteArray pathOperators(const QPainterPath& path) {
  QByteArray out;
  auto point = [&out](double x, double y) {
    number(out, x);
    out += ' ';
    number(out, y);
    out += ' ';
  };
  for (int i = 0; i < path.elementCount(); ++i) {
    const QPainterPath::Element e = path.elementAt(i);
    if (e.isMoveTo()) {
      point(e.x, e.y);
      out += "m\n";
    } else if (e.isLineTo()) {
      point(e.x, e.y);
      out += "l\n";
    } else if (e.isCurveTo() && i + 2 < path.elementCount()) {
      point(e.x, e.y);
      point(path.elementAt(i + 1).x, path.elementAt(i + 1).y);
      point(path.elementAt(i + 2).x, path.elementAt(i + 2).y);
      out += "c\n";
      i += 2;
    }
  }
  out += path.fillRule() == Qt::WindingFill ? "f\n" : "f*\n";
  return out;
}

// Builds page content in one thread at a time: the layout, its fonts and the buffers go with the builder.
class ContentBuilder {
 public:
  ContentBuilder(const ReportFrame& frame, const PageMetrics& metrics, Typefaces& typefaces,
                 DrawnGlyphs& drawnGlyphs)
      : layout_(frame, metrics),
        typefaces_(typefaces),
        drawnGlyphs_(drawnGlyphs),
        pageHeight_(frame.pageHeight) {
    for (int s = 0; s < kStyles; ++s) styleFaces_[size_t(s)] = typefaces_.of(layout_.face(Style(s)).raw());
  }

  PageContent build(const Page& page, PageLayout::Part part) {
    layout_.layOut(page, part);
    return laidOut();
  }

  // A page's number alone, for a writer that learnt the total after the page.
  PageContent buildNumber(int number, int totalPages) {
    layout_.layOutNumber(number, totalPages);
    return laidOut();
  }

 private:
  // The content of what the layout holds.
  PageContent laidOut() {
    out_.clear();
    for (auto& [face, glyphs] : seen_) std::fill(glyphs.begin(), glyphs.end(), false);
    seenDrawn_.clear();
    PageContent content;

    const QList<QLineF>& rules = layout_.rules();
    if (!rules.isEmpty()) {
      out_ += "0 G 1 w 2 J\n";
      for (const QLineF& r : rules) {
        point(r.x1(), r.y1());
        out_ += "m ";
        point(r.x2(), r.y2());
        out_ += "l\n";
      }
      out_ += "S\n";
    }

    out_ += "0 g\n";
    for (int s = 0; s < kStyles; ++s) {
      const PageLayout::Glyphs& g = layout_.glyphs()[size_t(s)];
      if (g.texts.empty()) continue;
      Typeface* face = styleFaces_[size_t(s)];
      const QRawFont& raw = layout_.face(Style(s)).raw();
      const double size = raw.pixelSize();
      if (!face->embedded()) {
        out_ += "BT\n";
        for (const PageLayout::Glyphs::Text& t : g.texts) {
          for (qsizetype i = 0; i < t.end - t.begin; ++i) {
            const bool dots = t.elided && i == t.end - t.begin - 1;
            showDrawn(raw, *face, g.indexes[t.begin + i], g.positions[t.begin + i],
                      dots ? QStringLiteral("\u2026") : t.text.mid(i, 1).toString(), content);
          }
        }
        out_ += "ET\n";
        continue;
      }
      out_ += "BT\n";
      font(*face, size);
      for (const PageLayout::Glyphs::Text& t : g.texts) {
        show(*face, size, g.indexes.constData() + t.begin, g.positions.constData() + t.begin,
             t.end - t.begin);
        for (qsizetype i = 0; i < t.end - t.begin; ++i) {
          const bool dots = t.elided && i == t.end - t.begin - 1;
          texted(content, face, g.indexes[t.begin + i], dots ? QStringView(u"\u2026") : t.text.mid(i, 1));
        }
      }
      out_ += "ET\n";
    }

    for (const PageLayout::EngineText& t : layout_.engineTexts()) engineText(t, content);
    content.stream = deflated(out_);
    return content;
  }

  void point(double x, double y) {
    number(out_, x);
    out_ += ' ';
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

  // The first showing of a glyph on the page gives it its characters. Every glyph of a page comes here, so
  // the glyphs seen are a bit each, by face (a page has few faces).
  void texted(PageContent& content, Typeface* face, quint32 glyph, QStringView text) {
    auto it = std::find_if(seen_.begin(), seen_.end(), [face](const auto& s) { return s.first == face; });
    if (it == seen_.end()) it = seen_.insert(seen_.end(), {face, {}});
    std::vector<bool>& seen = it->second;
    if (glyph >= seen.size()) seen.resize(std::max<size_t>(glyph + 1, face->advances.size()));
    if (seen[glyph]) return;
    seen[glyph] = true;
    content.texted.push_back({face, glyph, text.toString()});
  }

  // Glyphs at their places on one baseline: a text matrix at the first, then the glyphs, with a correction
  // wherever the font's own advances would have put a glyph away from its place by more than a fiftieth of a
  // point (kerning; the layout's advances are rounded to a 64th of a pixel, which the corrections leave
  // alone).
  void show(const Typeface& face, double size, const quint32* glyphs, const QPointF* at, qsizetype count) {
    if (count == 0) return;
    out_ += "1 0 0 1 ";
    point(at[0].x(), at[0].y());
    out_ += "Tm [(";
    double pen = at[0].x();
    for (qsizetype i = 0; i < count; ++i) {
      code(out_, glyphs[i]);
      if (i + 1 == count) break;
      pen += face.width(glyphs[i]) * size / 1000;
      if (std::abs(pen - at[i + 1].x()) >= 0.02) {
        out_ += ") ";
        number(out_, (pen - at[i + 1].x()) * 1000 / size);
        out_ += " (";
        pen = at[i + 1].x();
      }
    }
    out_ += ")] TJ\n";
  }

  // A text the glyph tables could not draw, laid out by the text engine with its font fallback and shaping.
  // Each glyph is shown with the characters it stands for, in the characters' order, at the place the
  // engine gave it: readers rebuild the text from those, right-to-left runs included (an ActualText span
  // over glyphs placed right to left reads back reversed in some of them).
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
    line.setLineWidth(1e6);
    layout.endLayout();
    const double width = line.naturalTextWidth();
    double x = t.box.left();
    if (t.align & Qt::AlignRight) {
      x = t.box.right() - width;
    } else if (t.align & Qt::AlignHCenter) {
      x = t.box.left() + (t.box.width() - width) / 2;
    }
    const QPointF origin(x, t.box.top() + (t.box.height() - line.height()) / 2);

    const QList<QGlyphRun> runs = layout.glyphRuns();
    const TextOrder order = textOrder(layout, runs);
    std::vector<Typeface*> faces;
    for (const QGlyphRun& run : runs) faces.push_back(typefaces_.of(run.rawFont()));
    const Typeface* current = nullptr;
    double currentSize = 0;
    for (const GlyphRef& ref : order.order) {
      const QGlyphRun& run = runs[ref.run];
      const QRawFont raw = run.rawFont();
      Typeface* face = faces[size_t(ref.run)];
      const quint32 glyph = run.glyphIndexes()[ref.index];
      const QPointF at = run.positions()[ref.index] + origin;
      const auto text = order.texts.find(ref);
      const bool hasText = text != order.texts.end() && !text->second.isEmpty();
      // A glyph of a colour face, or one with its characters of a face the document does not embed.
      if (glyph != 0 && (face->colour || (!face->embedded() && hasText))) {
        if (!current) out_ += "BT\n";
        current = nullptr;  // the drawn glyph's font is in force now
        showDrawn(raw, *face, glyph, at, hasText ? text->second : QString(), content);
        out_ += "ET\n";
        continue;
      }
      // A glyph that stands for no character, or the font's "missing" glyph, is no text: it is drawn.
      if (!face->embedded() || glyph == 0 || !hasText) {
        if (current) out_ += "ET\n";
        current = nullptr;
        drawn(raw, glyph, at);
        continue;
      }
      if (!current) out_ += "BT\n";
      if (current != face || currentSize != raw.pixelSize()) font(*face, raw.pixelSize());
      current = face;
      currentSize = raw.pixelSize();
      show(*face, raw.pixelSize(), &glyph, &at, 1);
      texted(content, face, glyph, text->second);
    }
    if (current) out_ += "ET\n";
  }

  // A glyph that no font program carries, shown as its Type 3 font's one glyph, within BT and ET. A blank one
  // (a space) draws nothing: the gap it leaves is what readers take for a space.
  void showDrawn(const QRawFont& raw, const Typeface& face, quint32 glyph, QPointF at, const QString& text,
                 PageContent& content) {
    DrawnGlyph* drawn = drawnGlyphs_.of(raw, face, glyph);
    if (drawn->blank) return;
    out_ += '/' + drawn->resource + ' ';
    number(out_, raw.pixelSize());
    out_ += " Tf 1 0 0 1 ";
    point(at.x(), at.y());
    out_ += "Tm <01> Tj\n";
    if (seenDrawn_.insert(drawn).second) content.drawn.emplace_back(drawn, text);
  }

  // A glyph of a face the document does not embed that stands for no character, drawn as its outline.
  void drawn(const QRawFont& raw, quint32 glyph, QPointF at) {
    outline(raw.pathForGlyph(glyph).translated(at));
  }

  void outline(const QPainterPath& path) {
    if (path.elementCount() > 0) out_ += pathOperators(QTransform(1, 0, 0, -1, 0, pageHeight_).map(path));
  }

  PageLayout layout_;
  Typefaces& typefaces_;
  DrawnGlyphs& drawnGlyphs_;
  const double pageHeight_;
  std::array<Typeface*, kStyles> styleFaces_{};
  QByteArray out_;
  std::vector<std::pair<const Typeface*, std::vector<bool>>> seen_;
  std::set<DrawnGlyph*> seenDrawn_;
};

// ---- metadata

QByteArray xmlEscaped(const QString& s) {
  return s.toHtmlEscaped().toUtf8();
}

// The document's metadata as XMP, with what PDF/A-2u asks of it: the same title, creator, producer and dates
// as the information dictionary, and the part and conformance the file claims.
QByteArray xmp(const QString& title, const QString& creator, const QString& producer,
               const QByteArray& date) {
  QByteArray x(
      "<?xpacket begin=\"\xEF\xBB\xBF\" id=\"W5M0MpCehiHzreSzNTczkc9d\"?>\n"
      "<x:xmpmeta xmlns:x=\"adobe:ns:meta/\">\n"
      "<rdf:RDF xmlns:rdf=\"http://www.w3.org/1999/02/22-rdf-syntax-ns#\">\n"
      "<rdf:Description rdf:about=\"\" xmlns:dc=\"http://purl.org/dc/elements/1.1/\""
      " xmlns:xmp=\"http://ns.adobe.com/xap/1.0/\" xmlns:pdf=\"http://ns.adobe.com/pdf/1.3/\""
      " xmlns:pdfaid=\"http://www.aiim.org/pdfa/ns/id/\">\n"
      "<dc:format>application/pdf</dc:format>\n");
  if (!title.isEmpty()) {
    x += "<dc:title><rdf:Alt><rdf:li xml:lang=\"x-default\">" + xmlEscaped(title) +
         "</rdf:li></rdf:Alt></dc:title>\n";
  }
  x += "<dc:language><rdf:Bag><rdf:li>es</rdf:li></rdf:Bag></dc:language>\n";
  if (!creator.isEmpty()) x += "<xmp:CreatorTool>" + xmlEscaped(creator) + "</xmp:CreatorTool>\n";
  x += "<xmp:CreateDate>" + date + "</xmp:CreateDate>\n<xmp:ModifyDate>" + date +
       "</xmp:ModifyDate>\n<xmp:MetadataDate>" + date + "</xmp:MetadataDate>\n";
  x += "<pdf:Producer>" + xmlEscaped(producer) + "</pdf:Producer>\n";
  x += "<pdfaid:part>2</pdfaid:part>\n<pdfaid:conformance>U</pdfaid:conformance>\n";
  x += "</rdf:Description>\n</rdf:RDF>\n</x:xmpmeta>\n<?xpacket end=\"w\"?>";
  return x;
}

// Objects the writer numbers before it knows their content.
constexpr int kCatalog = 1, kPages = 2, kInfo = 3, kResources = 4, kMetadata = 5, kProfile = 6,
              kFirstFree = 7;

}  // namespace

struct PdfWriter::State {
  State(QIODevice& d, const ReportFrame& f, const PageMetrics& m, Options o)
      : device(d), frame(f), metrics(m), options(std::move(o)) {
    // The pages are built in jobs of the pool the caller's own job runs in (the program's otherwise), under
    // the caller's token: one bound for every thread of the program, and a cancel of the export or print
    // stops the writer's work with it.
    jobs::Pool* current = jobs::Pool::current();
    pool = options.pool ? options.pool : current ? current : &jobs::Pool::shared();
    if (pool == current && jobs::Pool::currentToken()) token = *jobs::Pool::currentToken();
    maxWorkers = options.threads > 0 ? options.threads : pool->maxThreads();
    maxInFlight = 2 * maxWorkers + 2;
    offsets.resize(kFirstFree, 0);
    write("%PDF-1.7\n%\xE2\xE3\xCF\xD3\n");
  }

  // Waits for the jobs at work; the pages not begun are not wanted (a report given up), and a job the pool
  // has not begun yet finds the gate closed when it does.
  ~State() {
    {
      std::lock_guard lock(mutex);
      stopping = true;
      queue.clear();
    }
    std::unique_lock lock(gate->mutex);
    gate->closed = true;
    gate->ended.wait(lock, [this] { return gate->running == 0; });
  }

  // What a job of the pool reaches before it knows whether the writer is still there.
  struct Gate {
    std::mutex mutex;
    std::condition_variable ended;
    bool closed = false;
    int running = 0;
  };

  // A job of the pool: builds pages while there are any waiting, then gives its thread back.
  void work() {
    for (;;) {
      std::pair<qint64, Page> job;
      {
        std::lock_guard lock(mutex);
        if (queue.empty() || stopping || token.isCancelled()) {
          --workers;
          changed.notify_all();
          return;
        }
        job = std::move(queue.front());
        queue.pop_front();
      }
      build(job);
    }
  }

  // The calling thread's builder. A builder stays with the thread that made it: its fonts are that thread's
  // font engines, which the thread's other work (another builder of it, the text engine) shares, and which
  // are no more safe from two threads at once than the font files behind them.
  ContentBuilder& builderOfThisThread() {
    const std::thread::id thread = std::this_thread::get_id();
    {
      std::lock_guard lock(mutex);
      if (const auto it = builders.find(thread); it != builders.end()) return *it->second;
    }
    auto builder = std::make_unique<ContentBuilder>(frame, metrics, typefaces, drawnGlyphs);
    std::lock_guard lock(mutex);
    return *builders.emplace(thread, std::move(builder)).first->second;
  }

  // A job from numbersFrom on is the number of the page job.second.number, once the total is known.
  void build(std::pair<qint64, Page>& job) {
    PageContent content;
    try {
      ContentBuilder& builder = builderOfThisThread();
      if (job.first >= numbersFrom) {
        content = builder.buildNumber(job.second.number, totalPages);
      } else {
        content = builder.build(job.second,
                                numbersLater ? PageLayout::Part::AllButNumber : PageLayout::Part::Whole);
      }
    } catch (...) {
      content.error = std::current_exception();
    }
    {
      std::lock_guard lock(mutex);
      done.emplace(job.first, std::move(content));
      spent.push_back(std::move(job.second));
    }
    changed.notify_all();
  }

  // A page's texts are freed by the thread that handed the page over, which made them: a thread freeing
  // what another allocated takes that thread's allocator lock, and with a string for every cell the page
  // jobs and the thread making the pages spent much of their time waiting for each other there.
  void freeSpent() {
    std::vector<Page> pages;
    {
      std::lock_guard lock(mutex);
      pages.swap(spent);
    }
  }

  // The caller builds a waiting page itself rather than wait for a thread of the pool, which may all be
  // busy with other jobs: the writer never waits on the pool. False when no page is waiting.
  bool help() {
    std::pair<qint64, Page> job;
    {
      std::lock_guard lock(mutex);
      if (queue.empty()) return false;
      job = std::move(queue.front());
      queue.pop_front();
    }
    build(job);
    return true;
  }

  // Writes the pages that are done, in order.
  void writeReady() {
    for (;;) {
      PageContent content;
      {
        std::lock_guard lock(mutex);
        const auto it = done.find(written);
        if (it == done.end()) return;
        content = std::move(it->second);
        done.erase(it);
      }
      if (content.error) std::rethrow_exception(content.error);
      if (written >= numbersFrom) {
        writeNumber(size_t(written - numbersFrom), content);
      } else {
        writePage(content, numbersLater);
      }
      ++written;
    }
  }

  // Writes what is done until fewer than `inFlight` pages are left to write, building waiting pages itself
  // when there are any.
  void writeUntil(qint64 inFlight) {
    for (;;) {
      token.throwIfCancelled();
      writeReady();
      std::unique_lock lock(mutex);
      if (handedOver - written < inFlight) return;
      if (!queue.empty()) {
        lock.unlock();
        help();
        continue;
      }
      changed.wait(lock, [this] { return done.count(written) != 0; });
    }
  }

  void addPage(Page page) {
    freeSpent();
    writeUntil(maxInFlight);
    enqueue(std::move(page));
  }

  void enqueue(Page page) {
    bool startWorker = false;
    {
      std::lock_guard lock(mutex);
      queue.emplace_back(handedOver++, std::move(page));
      if (workers < maxWorkers) {
        ++workers;
        startWorker = true;
      }
    }
    const auto job = [this, gate = gate] {
      {
        std::lock_guard lock(gate->mutex);
        if (gate->closed) return;
        ++gate->running;
      }
      work();
      std::lock_guard lock(gate->mutex);
      --gate->running;
      gate->ended.notify_all();
    };
    if (startWorker && !pool->start(token, job)) {
      std::lock_guard lock(mutex);
      --workers;  // a pool shut down: the caller builds every page itself
    }
  }

  void write(const QByteArray& bytes) {
    if (device.write(bytes) != bytes.size()) failed = true;
    position += bytes.size();
  }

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

  // numberLater: the page's number is a content stream of its own, written once the total is known.
  void writePage(const PageContent& content, bool numberLater) {
    const int contents = newObject();
    stream(contents, content.stream);
    QByteArray streams = ref(contents);
    if (numberLater) {
      numberObjects.push_back(newObject());
      streams = '[' + streams + ' ' + ref(numberObjects.back()) + ']';
    }
    const int page = newObject();
    QByteArray dict("<< /Type /Page /Parent 2 0 R /MediaBox [0 0 ");
    number(dict, frame.pageWidth);
    dict += ' ';
    number(dict, frame.pageHeight);
    dict += "] /Resources 4 0 R /Contents " + streams + " >>";
    object(page, dict);
    pageObjects.push_back(page);
    used(content);
  }

  // The number of the page at `index` (from 0), into the stream its page refers to.
  void writeNumber(size_t index, const PageContent& content) {
    stream(numberObjects.at(index), content.stream);
    used(content);
  }

  // The first showing of a glyph in the document gives it its characters, on every page alike.
  static void used(const PageContent& content) {
    for (const Texted& t : content.texted) t.face->used.try_emplace(t.glyph, t.text);
    for (const auto& [glyph, text] : content.drawn) {
      if (!glyph->used || glyph->text.isEmpty()) glyph->text = text;
      glyph->used = true;
    }
  }

  QByteArray toUnicode(const Typeface& face) {
    QByteArray cmap(
        "/CIDInit /ProcSet findresource begin\n12 dict begin\nbegincmap\n"
        "/CIDSystemInfo << /Registry (Adobe) /Ordering (UCS) /Supplement 0 >> def\n"
        "/CMapName /Adobe-Identity-UCS def\n/CMapType 2 def\n"
        "1 begincodespacerange\n<0000> <FFFF>\nendcodespacerange\n");
    const std::vector<std::pair<quint32, QString>> entries(face.used.begin(), face.used.end());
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
    for (int i = 0; i < 6; ++i) prefix += char('A' + quint8(sum[i]) % 26);
    const QByteArray name = prefix + '+' + face.postScriptName;

    const QByteArray program = subsetOf(face);
    if (program.isEmpty()) return 0;
    const bool cff = face.program == Program::Cff;
    const int file = newObject();
    QByteArray extra(cff ? " /Subtype /OpenType" : " /Length1 ");
    if (!cff) integer(extra, program.size());
    stream(file, deflated(program), extra);

    const int descriptor = newObject();
    QByteArray d("<< /Type /FontDescriptor /FontName /" + name + " /Flags ");
    integer(d, face.flags);
    d += " /FontBBox [";
    for (int i = 0; i < 4; ++i) {
      if (i) d += ' ';
      integer(d, face.box[i]);
    }
    d += "] /ItalicAngle ";
    number(d, face.italicAngle);
    d += " /Ascent ";
    integer(d, face.ascent);
    d += " /Descent ";
    integer(d, face.descent);
    d += " /CapHeight ";
    integer(d, face.capHeight);
    if (face.xHeight > 0) {
      d += " /XHeight ";
      integer(d, face.xHeight);
    }
    d += " /StemV ";
    integer(d, face.stemV);
    d += (cff ? " /FontFile3 " : " /FontFile2 ") + ref(file) + " >>";
    object(descriptor, d);

    const int cidFont = newObject();
    // The glyph numbers are the CIDs: a TrueType font maps them through an identity map, a CFF one's glyphs
    // are its CIDs.
    QByteArray c(
        "<< /Type /Font /Subtype " + QByteArray(cff ? "/CIDFontType0" : "/CIDFontType2") + " /BaseFont /" +
        name + " /CIDSystemInfo << /Registry (Adobe) /Ordering (Identity) /Supplement 0 >> /FontDescriptor " +
        ref(descriptor) + (cff ? "" : " /CIDToGIDMap /Identity") + " /DW 1000 /W [");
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

  // An image as an RGB picture with its alpha as a soft mask; returns the picture's number.
  int writeImage(const QImage& image) {
    QByteArray rgb, alpha;
    rgb.reserve(qsizetype(image.width()) * image.height() * 3);
    alpha.reserve(qsizetype(image.width()) * image.height());
    for (int y = 0; y < image.height(); ++y) {
      const auto* line = reinterpret_cast<const QRgb*>(image.constScanLine(y));
      for (int x = 0; x < image.width(); ++x) {
        rgb += char(qRed(line[x]));
        rgb += char(qGreen(line[x]));
        rgb += char(qBlue(line[x]));
        alpha += char(qAlpha(line[x]));
      }
    }
    QByteArray size(" /Width ");
    integer(size, image.width());
    size += " /Height ";
    integer(size, image.height());
    size += " /BitsPerComponent 8";
    const int mask = newObject();
    stream(mask, deflated(alpha), " /Type /XObject /Subtype /Image" + size + " /ColorSpace /DeviceGray");
    const int picture = newObject();
    stream(picture, deflated(rgb),
           " /Type /XObject /Subtype /Image" + size + " /ColorSpace /DeviceRGB /SMask " + ref(mask));
    return picture;
  }

  // A drawn glyph's Type 3 font: one glyph, code 1, whose procedure fills the glyph's outline in the text's
  // colour, or draws its image (colours and transparency) over its advance and the face's height; its text
  // map gives the characters back.
  int writeDrawnGlyph(const DrawnGlyph& glyph) {
    QByteArray box("["), procedure, resources;
    if (!glyph.path.isEmpty()) {
      const QRectF bounds = glyph.path.boundingRect();
      for (const double v : {bounds.left(), bounds.top(), bounds.right(), bounds.bottom()}) {
        number(box, v);
        box += ' ';
      }
      number(procedure, glyph.advance);
      procedure += " 0 ";
      procedure += box.mid(1);
      procedure += "d1\n";
      procedure += pathOperators(glyph.path);
    } else {
      box += "0 ";
      number(box, -glyph.descent);
      box += ' ';
      number(box, glyph.advance);
      box += ' ';
      number(box, glyph.ascent);
      resources = " /Resources << /XObject << /I " + ref(writeImage(glyph.image)) + " >> >>";
      number(procedure, glyph.advance);
      procedure += " 0 d0\nq ";
      number(procedure, glyph.advance);
      procedure += " 0 0 ";
      number(procedure, glyph.ascent + glyph.descent);
      procedure += " 0 ";
      number(procedure, -glyph.descent);
      procedure += " cm /I Do Q\n";
    }
    box = box.trimmed() + ']';
    const int charProc = newObject();
    stream(charProc, deflated(procedure));

    int unicode = 0;
    if (!glyph.text.isEmpty()) {
      QByteArray cmap(
          "/CIDInit /ProcSet findresource begin\n12 dict begin\nbegincmap\n"
          "/CIDSystemInfo << /Registry (Adobe) /Ordering (UCS) /Supplement 0 >> def\n"
          "/CMapName /Adobe-Identity-UCS def\n/CMapType 2 def\n"
          "1 begincodespacerange\n<00> <FF>\nendcodespacerange\n1 beginbfchar\n<01> <");
      for (QChar c : glyph.text) hex4(cmap, c.unicode());
      cmap += ">\nendbfchar\nendcmap\nCMapName currentdict /CMap defineresource pop\nend\nend\n";
      unicode = newObject();
      stream(unicode, deflated(cmap));
    }

    // poppler guesses the size of a Type 3 font's text from the width of its "m", taken for 0.6 of the size
    // (or else from some glyph's, taken for 0.5), and reads a space only where a gap is wide for that size:
    // an "m" that no text draws, half as wide as that, keeps the space between two emoji, whose own advance
    // would have it take them for large type.
    const int em = newObject();
    stream(em, deflated("300 0 d0\n"));
    const int font = newObject();
    QByteArray f(
        "<< /Type /Font /Subtype /Type3 /FontBBox " + box +
        " /FontMatrix [0.001 0 0 0.001 0 0] /CharProcs << /g1 " + ref(charProc) + " /m " + ref(em) +
        " >> /Encoding << /Type /Encoding /Differences [1 /g1 /m] >> /FirstChar 1 /LastChar 2 /Widths [");
    number(f, glyph.advance);
    f += " 300]" + resources;
    if (unicode) f += " /ToUnicode " + ref(unicode);
    f += " >>";
    object(font, f);
    return font;
  }

  bool finish() {
    writeUntil(1);
    freeSpent();
    if (pageObjects.empty()) {
      PageContent empty;
      empty.stream = deflated(QByteArray());
      writePage(empty, false);
    }
    // The numbers of pages written before the total was known, built in the pool as the pages were, and
    // written in page order.
    if (!numberObjects.empty()) {
      {
        std::lock_guard lock(mutex);
        if (totalPages <= 0) totalPages = int(pageObjects.size());
        numbersFrom = handedOver;
      }
      for (size_t n = 1; n <= numberObjects.size(); ++n) {
        writeUntil(maxInFlight);
        Page page;
        page.number = int(n);
        enqueue(std::move(page));
      }
      writeUntil(1);
    }

    // Every face a page shows text in is written, or the pages name a font that is not there: the file
    // would look whole and show blank pages.
    QByteArray fonts;
    for (Typeface* face : typefaces.all()) {
      if (face->used.empty()) continue;
      const int id = face->embedded() ? writeFont(*face) : 0;
      if (id == 0) {
        error = QStringLiteral("no se pudo incluir la letra %1 en el PDF")
                    .arg(QString::fromLatin1(face->postScriptName));
        continue;
      }
      fonts += '/' + face->resource + ' ' + ref(id) + ' ';
    }
    for (DrawnGlyph* glyph : drawnGlyphs.used())
      fonts += '/' + glyph->resource + ' ' + ref(writeDrawnGlyph(*glyph)) + ' ';
    object(kResources, "<< /ProcSet [/PDF /Text /ImageB /ImageC] /Font << " + fonts + ">> >>");

    QByteArray kids("<< /Type /Pages /Count ");
    integer(kids, qint64(pageObjects.size()));
    kids += " /Kids [";
    for (size_t i = 0; i < pageObjects.size(); ++i) {
      kids += (i % 16 == 0) ? '\n' : ' ';
      kids += ref(pageObjects[i]);
    }
    kids += "\n] >>";
    object(kPages, kids);

    // PDF/A-2u: the metadata as XMP (unfiltered, as the standard asks), agreeing with the information
    // dictionary; sRGB as the colour the pages' device colours mean; the document's language.
    const QDateTime utc = options.created.toUTC();
    const QByteArray pdfDate = "(D:" + utc.toString(QStringLiteral("yyyyMMddHHmmss")).toLatin1() + "+00'00')";
    const QByteArray xmpDate = utc.toString(QStringLiteral("yyyy-MM-ddTHH:mm:ss")).toLatin1() + "+00:00";
    const QString producer = QStringLiteral("Dalvemo");
    stream(kMetadata, xmp(options.title, options.creator, producer, xmpDate),
           " /Type /Metadata /Subtype /XML", false);
    const QByteArray profile = srgbProfile();
    stream(kProfile, deflated(profile), " /N 3", true);
    object(kCatalog,
           "<< /Type /Catalog /Pages 2 0 R /Metadata " + ref(kMetadata) +
               " /OutputIntents [<< /Type /OutputIntent /S /GTS_PDFA1 /OutputConditionIdentifier (sRGB "
               "IEC61966-2.1) /Info (sRGB IEC61966-2.1) /DestOutputProfile " +
               ref(kProfile) + " >>] /Lang (es) >>");
    QByteArray info("<<");
    if (!options.title.isEmpty()) info += " /Title " + textString(options.title);
    if (!options.creator.isEmpty()) info += " /Creator " + textString(options.creator);
    info +=
        " /Producer " + textString(producer) + " /CreationDate " + pdfDate + " /ModDate " + pdfDate + " >>";
    object(kInfo, info);

    const qint64 xref = position;
    QByteArray table("xref\n0 ");
    integer(table, qint64(offsets.size()));
    table += "\n0000000000 65535 f \n";
    for (size_t i = 1; i < offsets.size(); ++i) {
      char line[21];
      std::snprintf(line, sizeof line, "%010lld 00000 n \n", static_cast<long long>(offsets[i]));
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
    return !failed && error.isEmpty();
  }

  QIODevice& device;
  const ReportFrame& frame;
  const PageMetrics metrics;
  const Options options;
  Typefaces typefaces;
  DrawnGlyphs drawnGlyphs;

  jobs::Pool* pool = nullptr;
  jobs::CancelToken token;
  const std::shared_ptr<Gate> gate = std::make_shared<Gate>();
  std::mutex mutex;
  std::condition_variable changed;            // a page done, a job ended
  std::deque<std::pair<qint64, Page>> queue;  // handed over, not begun
  std::map<qint64, PageContent> done;
  std::vector<Page> spent;  // built, for the handing thread to free
  // A frame without its total: every page is written without its number, which finish() adds, in a content
  // stream of each page's own, once the total is known (the pages handed over, unless told otherwise).
  const bool numbersLater = frame.totalPages <= 0;
  int totalPages = frame.totalPages;
  qint64 numbersFrom = std::numeric_limits<qint64>::max();  // the first job that is a page's number
  std::vector<int> numberObjects;                           // by page: the object of its number
  qint64 handedOver = 0, written = 0, maxInFlight = 4;
  int workers = 0, maxWorkers = 1;  // jobs of the pool started and not ended; at most so many
  bool stopping = false;
  std::map<std::thread::id, std::unique_ptr<ContentBuilder>> builders;  // by the thread that made each

  qint64 position = 0;
  bool failed = false;
  QString error;                // what keeps the file from being whole, beyond the device's own failures
  std::vector<qint64> offsets;  // by object number; 0 is the free list's head
  std::vector<int> pageObjects;
};

PdfWriter::PdfWriter(QIODevice& device, const ReportFrame& frame, const PageMetrics& metrics, Options options)
    : d_(std::make_unique<State>(device, frame, metrics, std::move(options))) {}

PdfWriter::~PdfWriter() = default;

void PdfWriter::addPage(Page page) {
  d_->addPage(std::move(page));
}

bool PdfWriter::finish() {
  return d_->finish();
}

QString PdfWriter::error() const {
  return d_->error;
}

int PdfWriter::pagesWritten() const {
  return int(d_->pageObjects.size());
}

}  // namespace suite::report_runner
