// Our PDF writer against the fonts a machine's fontconfig may hand it (TrueType, CFF OpenType, a TrueType
// collection, a colour emoji font; all installed by scripts/install-deps.sh) and the scripts a report may
// hold: each file checked by qpdf, its fonts by pdffonts, its text read back by poppler and MuPDF, its page
// rendered by both, and its archival (PDF/A-2u) entries read back by pikepdf.

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QImage>
#include <QProcess>
#include <QRegularExpression>
#include <QTemporaryDir>

namespace {

struct Ran {
  int exitCode = -1;
  QString out;
};

Ran run(const QString& program, const QStringList& arguments, const QProcessEnvironment& env = {}) {
  QProcess p;
  if (!env.isEmpty()) p.setProcessEnvironment(env);
  p.start(program, arguments);
  p.waitForFinished(120000);
  return {p.exitStatus() == QProcess::NormalExit ? p.exitCode() : -1,
          QString::fromUtf8(p.readAllStandardOutput() + p.readAllStandardError())};
}

// The text as both readers are compared with it: composed, without the direction marks poppler puts around a
// right-to-left line.
QString plain(QString text) {
  text.remove(QRegularExpression(QStringLiteral("[\u200E\u200F\u202A-\u202E\u2066-\u2069]")));
  return text.normalized(QString::NormalizationForm_C);
}

// The fonts a case gives the writer: the machine's; when `family` is set, without the report's own family
// and with that one put first, so that fontconfig hands it over for the report's face, and without the files
// `leftOut` matches: by default the Type 1 files, which the writer draws as outlines with no text to read
// back, so that the OpenType file of a family that has both is the one handed over.
QString fontconfigFile(const QString& dir, const char* family, const char* leftOut) {
  const QString path = dir + QStringLiteral("/fonts.conf");
  QFile file(path);
  if (!file.open(QIODevice::WriteOnly)) return {};
  QByteArray conf =
      "<?xml version=\"1.0\"?>\n<!DOCTYPE fontconfig SYSTEM \"fonts.dtd\">\n<fontconfig>\n"
      "  <include ignore_missing=\"no\">/etc/fonts/fonts.conf</include>\n";
  if (family) {
    conf += QByteArray(
                "  <selectfont><rejectfont><pattern><patelt name=\"family\"><string>DejaVu Sans</string>"
                "</patelt></pattern>" +
                QByteArray(leftOut) +
                "</rejectfont></selectfont>\n"
                "  <match target=\"pattern\"><edit name=\"family\" mode=\"prepend\" binding=\"strong\">") +
            "<string>" + family + "</string></edit></match>\n";
  }
  conf += "</fontconfig>\n";
  file.write(conf);
  return path;
}

// A one-page report of `texts` written by the sample writer with those fonts; the preview's drawing of it is
// at PATH.png.
constexpr const char* kTypeOneFiles = "<glob>*.t1</glob><glob>*.pfb</glob>";

QString writeSample(const QTemporaryDir& dir, const char* family, const QStringList& texts,
                    Ran* ran = nullptr, const char* leftOut = kTypeOneFiles) {
  QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
  env.insert(QStringLiteral("FONTCONFIG_FILE"), fontconfigFile(dir.path(), family, leftOut));
  env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
  const QString path = dir.filePath(QStringLiteral("report.pdf"));
  const Ran r = run(QStringLiteral(DALVEMO_PDF_SAMPLE), QStringList{path} + texts, env);
  if (ran) *ran = r;
  return path;
}

struct Word {
  QRectF box;  // points, from the page's top left corner
  QString text;
};

// The words poppler reads, with their boxes.
std::vector<Word> wordsOf(const QString& pdf) {
  std::vector<Word> words;
  const QString html =
      run(QStringLiteral("pdftotext"), {QStringLiteral("-bbox"), pdf, QStringLiteral("-")}).out;
  static const QRegularExpression word(QStringLiteral(
      "<word xMin=\"([\\d.]+)\" yMin=\"([\\d.]+)\" xMax=\"([\\d.]+)\" yMax=\"([\\d.]+)\">([^<]*)</word>"));
  for (auto it = word.globalMatch(html); it.hasNext();) {
    const auto m = it.next();
    words.push_back({QRectF(QPointF(m.captured(1).toDouble(), m.captured(2).toDouble()),
                            QPointF(m.captured(3).toDouble(), m.captured(4).toDouble())),
                     m.captured(5)});
  }
  return words;
}

constexpr int kDpi = 144;

// The page as each engine renders it.
std::vector<std::pair<QString, QImage>> renderings(const QTemporaryDir& dir, const QString& pdf) {
  const QString poppler = dir.filePath(QStringLiteral("poppler")),
                mupdf = dir.filePath(QStringLiteral("mupdf.png"));
  run(QStringLiteral("pdftoppm"), {QStringLiteral("-r"), QString::number(kDpi), QStringLiteral("-png"),
                                   QStringLiteral("-singlefile"), pdf, poppler});
  run(QStringLiteral("mutool"), {QStringLiteral("draw"), QStringLiteral("-q"), QStringLiteral("-r"),
                                 QString::number(kDpi), QStringLiteral("-o"), mupdf, pdf});
  return {{QStringLiteral("pdftoppm"), QImage(poppler + QStringLiteral(".png"))},
          {QStringLiteral("mutool"), QImage(mupdf)}};
}

// Pixels of the box (in points) darker than the paper, and those of them in colour.
struct Ink {
  int dark = 0, coloured = 0;
};
Ink inkIn(const QImage& image, const QRectF& points, double pixelsPerPoint) {
  Ink ink;
  const QRect box = QRectF(points.topLeft() * pixelsPerPoint, points.bottomRight() * pixelsPerPoint)
                        .toAlignedRect()
                        .intersected(image.rect());
  for (int y = box.top(); y <= box.bottom(); ++y) {
    for (int x = box.left(); x <= box.right(); ++x) {
      const QColor c = image.pixelColor(x, y);
      if (c.lightness() < 200) ++ink.dark;
      if (c.hsvSaturation() > 80 && c.value() > 60) ++ink.coloured;
    }
  }
  return ink;
}

struct Case {
  const char* name;
  const char* family;    // put first by the case's fontconfig file; null: the machine's fonts as they are
  const char* fontType;  // a font pdffonts must list: its name and type
  QStringList texts;     // the rows' descriptions, in logical order
  bool colour = false;   // the texts are emoji, drawn in colour in the preview and the PDF alike
};

// The fonts and the scripts: the report's TrueType face with the scripts it and its fallbacks draw (Latin
// with ligatures, Hebrew and Arabic right to left, combining marks, letters beyond the BMP); a CFF OpenType
// face as the report's own; a face of a TrueType collection; a colour emoji face.
std::vector<Case> cases() {
  return {
      {"TrueTypeLatin",
       nullptr,
       "DejaVuSans-Book +CID TrueType",
       {QStringLiteral("Tornillo affine office ñandú"), QStringLiteral("Grúa flujo suffix")}},
      {"TrueTypeHebrew",
       nullptr,
       "DejaVuSans-Book +CID TrueType",
       {QStringLiteral("שלום עולם"), QStringLiteral("מלאי מחסן ראשי")}},
      {"TrueTypeArabic",
       nullptr,
       "DejaVuSans-Book +CID TrueType",
       {QStringLiteral("مرحبا بالعالم"), QStringLiteral("مخزن لا يوجد")}},
      {"TrueTypeCombiningMarks",
       nullptr,
       "DejaVuSans-Book +CID TrueType",
       {QStringLiteral("cafe\u0301 nin\u0303o"), QStringLiteral("Ve\u0323\u0302t pho\u031B\u0309")}},
      {"TrueTypeBeyondTheBmp",
       nullptr,
       "DejaVuMathTeXGyre-Regular +CID TrueType",
       {QStringLiteral("\U0001D400\U0001D401\U0001D402 medida"), QStringLiteral("\U0001D538\U0001D539 eje")}},
      {"CffOpenTypeLatin",
       "Nimbus Sans",
       "NimbusSans-Regular +CID Type 0C \\(OT\\)",
       {QStringLiteral("Tornillo affine office ñandú"), QStringLiteral("Ωmega Кирилл Ärger")}},
      {"TrueTypeCollectionCjk",
       "WenQuanYi Zen Hei",
       "WenQuanYiZenHei[^ ]* +CID TrueType",
       {QStringLiteral("库存 漢字 テスト"), QStringLiteral("仓库 编号")}},
      {"ColourEmoji",
       nullptr,
       "DejaVuSans-Book +CID TrueType",
       {QStringLiteral("\U0001F980 \U0001F9F1"), QStringLiteral("Caja \U0001F4E6\U0001F69A camión"),
        QStringLiteral("x\U0001F9F1y")},
       true},
  };
}

class PdfFonts : public ::testing::TestWithParam<Case> {};

// Every font embedded with its text map, the rows' text read back by both readers in the characters' order,
// and ink where each word is in both renderings.
TEST_P(PdfFonts, EmbedsReadsBackAndRendersTheRow) {
  const Case& c = GetParam();
  QTemporaryDir dir;
  Ran ran;
  const QString pdf = writeSample(dir, c.family, c.texts, &ran);
  ASSERT_EQ(ran.exitCode, 0) << qPrintable(ran.out);

  const Ran check = run(QStringLiteral("qpdf"), {QStringLiteral("--check"), pdf});
  EXPECT_EQ(check.exitCode, 0) << qPrintable(check.out);
  EXPECT_TRUE(check.out.contains(QStringLiteral("No syntax or stream encoding errors")))
      << qPrintable(check.out);

  const QStringList fonts =
      run(QStringLiteral("pdffonts"), {pdf}).out.split(u'\n', Qt::SkipEmptyParts).mid(2);
  ASSERT_FALSE(fonts.isEmpty());
  bool expected = false;
  for (const QString& font : fonts) {
    // A colour glyph is a Type 3 font of its own, which is its own program and no subset.
    EXPECT_TRUE(
        font.contains(QRegularExpression(QStringLiteral(" yes +yes +yes +\\d+ +0$"))) ||
        (c.colour && font.contains(QRegularExpression(QStringLiteral("Type 3 .* yes +no +yes +\\d+ +0$")))))
        << "not embedded as a subset with its text map: " << qPrintable(font);
    expected =
        expected ||
        font.contains(QRegularExpression(QStringLiteral("^[A-Z]{6}\\+") + QString::fromUtf8(c.fontType)));
  }
  EXPECT_TRUE(expected) << "no font like " << c.fontType << " in\n" << qPrintable(fonts.join(u'\n'));

  const QString poppler = plain(run(QStringLiteral("pdftotext"), {pdf, QStringLiteral("-")}).out);
  const QString mupdf =
      plain(run(QStringLiteral("mutool"), {QStringLiteral("draw"), QStringLiteral("-q"), QStringLiteral("-F"),
                                           QStringLiteral("txt"), pdf})
                .out);
  for (const QString& text : c.texts) {
    EXPECT_TRUE(poppler.contains(plain(text))) << "pdftotext lacks " << qPrintable(text) << " in\n"
                                               << qPrintable(poppler);
    EXPECT_TRUE(mupdf.contains(plain(text))) << "mutool lacks " << qPrintable(text) << " in\n"
                                             << qPrintable(mupdf);
  }

  // Every word of the rows' descriptions (below the captions, right of the codes), where each engine drew it.
  std::vector<Word> words;
  for (const Word& w : wordsOf(pdf)) {
    if (w.box.left() > 95 && w.box.top() > 108 && w.box.bottom() < 790) words.push_back(w);
  }
  ASSERT_GE(words.size(), size_t(c.texts.size())) << "poppler found no words of the rows";
  const QImage preview(pdf + QStringLiteral(".png"));
  ASSERT_FALSE(preview.isNull());
  for (const auto& [engine, image] : renderings(dir, pdf)) {
    ASSERT_FALSE(image.isNull()) << qPrintable(engine);
    for (const Word& w : words) {
      const Ink ink = inkIn(image, w.box, kDpi / 72.0);
      EXPECT_GT(ink.dark, 3) << qPrintable(engine) << " drew nothing where " << qPrintable(w.text) << " is";
      if (c.colour && w.text.front().isSurrogate()) {
        EXPECT_GT(ink.coloured, 10) << qPrintable(engine) << " drew " << qPrintable(w.text)
                                    << " without colour";
        EXPECT_GT(inkIn(preview, w.box, 2).coloured, 10)
            << "the preview drew " << qPrintable(w.text) << " without colour";
      }
    }
  }
}

INSTANTIATE_TEST_SUITE_P(FontsAndScripts, PdfFonts, ::testing::ValuesIn(cases()),
                         [](const auto& info) { return std::string(info.param.name); });

// A report that fontconfig puts on a CFF face gets it embedded: the same words come back as from the
// TrueType face the report asks for.
TEST(PdfFontsCff, AReportOnACffFaceReadsBackAsOnTheTrueTypeOne) {
  const QStringList texts = {QStringLiteral("Tornillo autoperforante galvanizado 12 mm"),
                             QStringLiteral("Arandela plana · ñandú · office")};
  QTemporaryDir trueType, cff;
  Ran ran;
  const QString a = writeSample(trueType, nullptr, texts, &ran);
  ASSERT_EQ(ran.exitCode, 0) << qPrintable(ran.out);
  const QString b = writeSample(cff, "Nimbus Sans", texts, &ran);
  ASSERT_EQ(ran.exitCode, 0) << qPrintable(ran.out);
  EXPECT_TRUE(run(QStringLiteral("pdffonts"), {b}).out.contains(QStringLiteral("NimbusSans-Regular")));
  const auto words = [](const QString& pdf) {
    return run(QStringLiteral("pdftotext"), {QStringLiteral("-raw"), pdf, QStringLiteral("-")})
        .out.split(QRegularExpression(QStringLiteral("\\s+")), Qt::SkipEmptyParts);
  };
  const QStringList fromTrueType = words(a), fromCff = words(b);
  EXPECT_GT(fromCff.size(), 20);
  EXPECT_EQ(fromCff.join(u' '), fromTrueType.join(u' '));
}

// The archival entries of every PDF: PDF/A-2u claimed in XMP metadata that agrees with the information
// dictionary, an sRGB output intent, the document's language, every font embedded, no encryption.
TEST(PdfArchival, TheFileClaimsPdfA2uWithAgreeingMetadataAndAnSrgbIntent) {
  QTemporaryDir dir;
  Ran ran;
  const QString pdf =
      writeSample(dir, nullptr, {QStringLiteral("Tornillo & tuerca <M8>"), QStringLiteral("שלום")}, &ran);
  ASSERT_EQ(ran.exitCode, 0) << qPrintable(ran.out);
  const char* script = R"(
import sys, pikepdf
pdf = pikepdf.open(sys.argv[1])
root, info = pdf.Root, pdf.docinfo
assert not pdf.is_encrypted
assert str(root.Lang) == 'es', root.Lang
assert pdf.pdf_version >= '1.4', pdf.pdf_version
meta = root.Metadata
assert '/Filter' not in meta, 'filtered metadata'
xmp = pdf.open_metadata()
assert xmp['pdfaid:part'] == '2' and xmp['pdfaid:conformance'] == 'U', (xmp['pdfaid:part'], xmp['pdfaid:conformance'])
assert xmp['dc:title'] == str(info.Title) == 'Existencias por rubro', (xmp['dc:title'], info.Title)
assert xmp['xmp:CreatorTool'] == str(info.Creator) == 'Dalvemo'
assert xmp['pdf:Producer'] == str(info.Producer)
def date(d):  # D:YYYYMMDDHHmmSS+HH'mm' as XMP writes it
    s = str(d)[2:]
    return '%s-%s-%sT%s:%s:%s%s:%s' % (s[0:4], s[4:6], s[6:8], s[8:10], s[10:12], s[12:14], s[14:17], s[18:20])
assert xmp['xmp:CreateDate'] == date(info.CreationDate), (xmp['xmp:CreateDate'], info.CreationDate)
assert xmp['xmp:ModifyDate'] == date(info.ModDate), (xmp['xmp:ModifyDate'], info.ModDate)
intents = root.OutputIntents
assert len(intents) == 1 and intents[0].S == '/GTS_PDFA1'
profile = intents[0].DestOutputProfile
assert profile.N == 3
icc = profile.read_bytes()
assert icc[12:16] == b'mntr' and icc[16:20] == b'RGB ', icc[12:20]
fonts = 0
for page in pdf.pages:
    for name, font in page.Resources.Font.items():
        for cid in font.DescendantFonts:
            d = cid.FontDescriptor
            assert '/FontFile2' in d or '/FontFile3' in d, name
            fonts += 1
assert fonts >= 2
print('ok')
)";
  const Ran check =
      run(QStringLiteral(DALVEMO_SYSTEM_PYTHON), {QStringLiteral("-c"), QString::fromUtf8(script), pdf});
  EXPECT_EQ(check.exitCode, 0) << qPrintable(check.out);
  EXPECT_TRUE(check.out.contains(QStringLiteral("ok"))) << qPrintable(check.out);
}

}  // namespace

// The font descriptors are the face's own: read beside the tables of the font program embedded with them,
// for a proportional TrueType face and a fixed-pitch CFF one, in regular and bold.
TEST(PdfFontDescriptors, AreReadFromTheFacesOwnTables) {
  const char* script = R"(
import sys, struct, pikepdf
def tables(data):
    n = struct.unpack('>H', data[4:6])[0]
    out = {}
    for i in range(n):
        tag, _, offset, length = struct.unpack('>4sIII', data[12 + 16 * i:28 + 16 * i])
        out[tag.decode('latin-1')] = data[offset:offset + length]
    return out
fixed_expected = sys.argv[2] == 'fixed'
stems = {}
pdf = pikepdf.open(sys.argv[1])
for page in pdf.pages:
    for name, font in page.Resources.Font.items():
        d = font.DescendantFonts[0].FontDescriptor
        program = (d.FontFile2 if '/FontFile2' in d else d.FontFile3).read_bytes()
        t = tables(program)
        em = struct.unpack('>H', t['head'][18:20])[0]
        k = 1000.0 / em
        ascent, descent = struct.unpack('>hh', t['hhea'][4:8])
        box = struct.unpack('>hhhh', t['head'][36:44])
        fixed = struct.unpack('>I', t['post'][12:16])[0] != 0
        angle = struct.unpack('>i', t['post'][4:8])[0] / 65536.0
        flags = int(d.Flags)
        assert fixed == fixed_expected, (str(d.FontName), fixed)
        assert bool(flags & 1) == fixed, (str(d.FontName), flags)
        assert flags & 32 and not flags & 4, (str(d.FontName), flags)
        assert abs(float(d.ItalicAngle) - angle) < 0.01 and not flags & 64, (str(d.FontName), float(d.ItalicAngle))
        assert int(d.Ascent) == round(ascent * k) and int(d.Descent) == round(descent * k), str(d.FontName)
        assert [int(v) for v in d.FontBBox] == [round(v * k) for v in box], (str(d.FontName), list(d.FontBBox))
        if len(t['OS/2']) >= 90 and struct.unpack('>h', t['OS/2'][88:90])[0] > 0:
            assert int(d.CapHeight) == round(struct.unpack('>h', t['OS/2'][88:90])[0] * k), str(d.FontName)
        stems['Bold' in str(d.FontName)] = int(d.StemV)
assert stems[True] > stems[False], stems
print('ok')
)";
  const std::pair<const char*, const char*> faces[] = {{nullptr, "proportional"},
                                                       {"Nimbus Mono PS", "fixed"}};
  for (const auto& [family, pitch] : faces) {
    QTemporaryDir dir;
    Ran ran;
    const QString pdf = writeSample(dir, family, {QStringLiteral("Tornillo ñandú")}, &ran);
    ASSERT_EQ(ran.exitCode, 0) << qPrintable(ran.out);
    const Ran check = run(QStringLiteral(DALVEMO_SYSTEM_PYTHON),
                          {QStringLiteral("-c"), QString::fromUtf8(script), pdf, QString::fromLatin1(pitch)});
    EXPECT_EQ(check.exitCode, 0) << (family ? family : "DejaVu Sans") << ": " << qPrintable(check.out);
  }
}

// A face that no PDF embeds (here the Type 1 file of a family, its OpenType one left out) is drawn as
// outlines, each glyph a Type 3 font with its characters: the page shows the text, both readers read it back,
// and no page names a font that the file lacks.
TEST(PdfFontsOutlines, AFaceNoPdfEmbedsIsDrawnAsOutlinesThatReadBack) {
  const QString words = QStringLiteral("Tornillo autoperforante galvanizado");
  QTemporaryDir dir;
  Ran ran;
  const QString pdf = writeSample(dir, "Nimbus Sans", {words}, &ran, "<glob>*.otf</glob>");
  ASSERT_EQ(ran.exitCode, 0) << qPrintable(ran.out);
  const Ran check = run(QStringLiteral("qpdf"), {QStringLiteral("--check"), pdf});
  EXPECT_EQ(check.exitCode, 0) << qPrintable(check.out);
  const QStringList fonts =
      run(QStringLiteral("pdffonts"), {pdf}).out.split(u'\n', Qt::SkipEmptyParts).mid(2);
  ASSERT_FALSE(fonts.isEmpty());
  for (const QString& font : fonts) {
    EXPECT_TRUE(font.contains(QRegularExpression(QStringLiteral("Type 3 .* yes +no +yes +\\d+ +0$"))))
        << "the Type 1 face was not the one drawn, or a glyph has no text: " << qPrintable(font);
  }
  EXPECT_TRUE(run(QStringLiteral("pdftotext"), {pdf, QStringLiteral("-")}).out.contains(words));
  EXPECT_TRUE(run(QStringLiteral("mutool"), {QStringLiteral("draw"), QStringLiteral("-q"),
                                             QStringLiteral("-F"), QStringLiteral("txt"), pdf})
                  .out.contains(words));
  const char* script = R"(
import re, sys, pikepdf
pdf = pikepdf.open(sys.argv[1])
for page in pdf.pages:
    fonts = set(page.Resources.get('/Font', {}).keys())
    contents = page.Contents
    streams = list(contents) if isinstance(contents, pikepdf.Array) else [contents]
    for name in re.findall(rb'/(\S+) [\d.]+ Tf', b''.join(s.read_bytes() for s in streams)):
        assert '/' + name.decode() in fonts, name
print('ok')
)";
  const Ran named =
      run(QStringLiteral(DALVEMO_SYSTEM_PYTHON), {QStringLiteral("-c"), QString::fromUtf8(script), pdf});
  EXPECT_EQ(named.exitCode, 0) << qPrintable(named.out);
  // The row's description: from the column's left edge along one line, below the captions.
  const QRectF row(QPointF(100, 110), QSizeF(150, 14));
  for (const auto& [engine, image] : renderings(dir, pdf)) {
    EXPECT_GT(inkIn(image, row, kDpi / 72.0).dark, 200) << qPrintable(engine) << " drew no text in the row";
  }
}
