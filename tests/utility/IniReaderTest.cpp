/*
 * Checks INI reading at two levels: the parse of bytes in memory, and a reader that finds a file
 * in a list of folders and looks up a value in it. Tables of cases drive the parse, the handling
 * of single files and the names held by something other than a file, and separate tests cover
 * defaults, folder order, absolute paths, changes on disk and the default folder list. Tests that
 * need files make them in temporary folders of their own, so they share nothing on disk. Missing
 * data shows up as a recognisable default text, which keeps it apart from a value that is present
 * but empty.
 */
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>
#include <functional>

#include "suite/utility/IniReader.h"

namespace {

using namespace Qt::StringLiterals;

// No test file contains this text, so getting it back proves that the lookup found nothing. An
// empty string could not serve, because "Empty=" is a real value.
const QString kDefault = u"<default>"_s;

// The file is closed, and so flushed, when the function returns, so a reader may open it at once.
// A failed ASSERT leaves only this helper: the calling test is marked as failed but carries on.
void writeFile(const QString& path, const QByteArray& bytes) {
  QFile file(path);
  ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate)) << path.toStdString();
  file.write(bytes);
}

// What a file's bytes give for a section and a key: the parse alone, fed the bytes as they would be read.
struct Case {
  const char* tag;
  QByteArray contents;
  QString section;
  QString key;
  // kDefault here means that the lookup must give no value at all.
  QString expected;
};

// GoogleTest finds this through the namespace of Case and prints the tag in its messages instead
// of the raw bytes of the struct.
void PrintTo(const Case& c, std::ostream* os) {
  *os << c.tag;
}

class IniParseTable : public ::testing::TestWithParam<Case> {};

TEST_P(IniParseTable, ReadsTheValueOrTheDefault) {
  const Case& c = GetParam();
  // value_or puts in kDefault only when there is no value, so "Empty=" must come out as an empty
  // string and a missing key as kDefault.
  EXPECT_EQ(suite::utility::parseIni(c.contents).value(c.section, c.key).value_or(kDefault), c.expected);
}

// One file feeds many cases. Host1|Ana appears twice, in different letter case and with blanks
// inside and outside the first pair of brackets. "Twice" is given as first, second and third, and
// the lookup must yield first; "Later" stands only in the second block, so finding it proves that
// the blocks are joined. The commented-out FlatToolbars=9 must not replace the 0.
const QByteArray kWorkstation =
    "; the suite's workstation settings\r\n"
    "# written by the installer\r\n"
    "[Iconos]\r\n"
    "IconoDelSistema=CLIENTES\r\n"
    "\r\n"
    "  [ Host1|Ana ]  \r\n"
    "  FlatToolbars   =   0   \r\n"
    "Empty=\r\n"
    "Quoted=\"  spaced  \"\r\n"
    "Inline=1 ; not a comment on Windows\r\n"
    "Twice=first\r\n"
    "twice=second\r\n"
    ";FlatToolbars=9\r\n"
    "[Other]\r\n"
    "Only=other\r\n"
    "[HOST1|ANA]\r\n"
    "Twice=third\r\n"
    "Later=appended\r\n";

// Byte strings with NULs in them, whole.
template <size_t N>
QByteArray bytesOf(const char (&bytes)[N]) {
  // Built from a plain char pointer, the array would end at the first NUL, which in kUtf16 comes
  // after three bytes. The length N - 1 keeps the inner NULs and drops just the one the compiler
  // appends: kUtf16 is an array of 19 and gives 18 bytes.
  return QByteArray(bytes, N - 1);
}
const char kUtf16[] = "\xFF\xFE[\0S\0]\0\n\0K\0=\0\xF1\0\n\0";
// The literal is split after \x7F because E is a hex digit and would be taken into the escape. A
// well-formed section and key follow the NULs, so the case passes only if the contents as a whole
// are refused.
const char kBinary[] =
    "\x7F"
    "ELF\x02\x01\x01\0\0[S]\nKey=1\n";

// Each tag becomes part of a test name, so tags must be unique and hold only letters, digits and
// underscores. The Windows-1252 literal is split before "cita" because c would otherwise extend
// the \x93 escape.
INSTANTIATE_TEST_SUITE_P(
    Cases, IniParseTable,
    ::testing::Values(
        Case{"KeyInItsSection", kWorkstation, u"Iconos"_s, u"IconoDelSistema"_s, u"CLIENTES"_s},
        Case{"SectionAndKeyIgnoreCase", kWorkstation, u"host1|ana"_s, u"FLATTOOLBARS"_s, u"0"_s},
        Case{"BlanksAroundNamesAndValueTrimmed", kWorkstation, u"HOST1|ANA"_s, u"flattoolbars"_s, u"0"_s},
        Case{"EmptyValueIsAValue", kWorkstation, u"HOST1|ANA"_s, u"Empty"_s, u""_s},
        Case{"QuotesAroundValueRemoved", kWorkstation, u"HOST1|ANA"_s, u"Quoted"_s, u"  spaced  "_s},
        Case{"SemicolonAfterValueKept", kWorkstation, u"HOST1|ANA"_s, u"Inline"_s,
             u"1 ; not a comment on Windows"_s},
        Case{"DuplicateKeyFirstWins", kWorkstation, u"HOST1|ANA"_s, u"TWICE"_s, u"first"_s},
        Case{"RepeatedSectionReadAsOne", kWorkstation, u"HOST1|ANA"_s, u"Later"_s, u"appended"_s},
        Case{"KeyOfAnotherSectionNotSeen", kWorkstation, u"HOST1|ANA"_s, u"Only"_s, kDefault},
        Case{"CommentLineIsNoKey", "[S]\n;Key=1\n#Hash=2\n", u"S"_s, u";Key"_s, kDefault},
        Case{"HashCommentIsNoKey", "[S]\n;Key=1\n#Hash=2\n", u"S"_s, u"#Hash"_s, kDefault},
        Case{"MissingSection", kWorkstation, u"NOPE|NADIE"_s, u"FlatToolbars"_s, kDefault},
        Case{"MissingKey", kWorkstation, u"Iconos"_s, u"Otro"_s, kDefault},
        Case{"KeyBeforeAnySectionUnreachable", "Loose=1\n[S]\n", u""_s, u"Loose"_s, kDefault},
        Case{"LineWithoutEqualsIgnored", "[S]\nJustWords\nKey=1\n", u"S"_s, u"JustWords"_s, kDefault},
        Case{"UnixLineEnds", "[S]\nKey=unix\n", u"S"_s, u"Key"_s, u"unix"_s},
        Case{"OldMacLineEnds", "[S]\rKey=mac\r", u"S"_s, u"Key"_s, u"mac"_s},
        Case{"NoNewlineAtEnd", "[S]\nKey=last", u"S"_s, u"Key"_s, u"last"_s},
        Case{"Utf8", "[Descripci\xC3\xB3n]\nA\xC3\xB1o=se\xC3\xB1or\n", u"DESCRIPCI\u00D3N"_s, u"A\u00D1O"_s,
             u"se\u00F1or"_s},
        Case{"Utf8ByteOrderMarkSkipped", "\xEF\xBB\xBF[S]\nKey=bom\n", u"S"_s, u"Key"_s, u"bom"_s},
        Case{"Windows1252File",
             "[Descripci\xF3n]\nMoneda=\x80 \x93"
             "cita\x94\n",
             u"descripci\u00F3n"_s, u"moneda"_s, u"\u20AC \u201Ccita\u201D"_s},
        Case{"Utf16WithByteOrderMark", bytesOf(kUtf16), u"S"_s, u"K"_s, u"\u00F1"_s},
        Case{"BinaryGarbageIsMissing", bytesOf(kBinary), u"S"_s, u"Key"_s, kDefault}),
    [](const auto& info) { return std::string(info.param.tag); });

// What only a file on disk shows: its name matched in any letter case, and a file of no INI's size or none at
// all read as missing.
struct FileCase {
  const char* tag;
  QString fileOnDisk;  // empty: no file at all
  QByteArray contents;
  QString expected;
};

void PrintTo(const FileCase& c, std::ostream* os) {
  *os << c.tag;
}

class IniFileTable : public ::testing::TestWithParam<FileCase> {};

TEST_P(IniFileTable, ReadsTheValueOrTheDefault) {
  const FileCase& c = GetParam();
  QTemporaryDir folder;
  ASSERT_TRUE(folder.isValid());
  // With an empty name the folder stays empty, which is the missing-file case.
  if (!c.fileOnDisk.isEmpty()) writeFile(folder.filePath(c.fileOnDisk), c.contents);
  suite::utility::IniReader reader({folder.path()});
  // The name asked for is the same in each case; only the spelling on disk varies.
  EXPECT_EQ(reader.ReadValue(u"Kelvorn.INI"_s, u"S"_s, u"Key"_s, kDefault), c.expected);
}

// The huge file is 10 bytes of INI text followed by kMaxIniFileSize blanks, so it is 10 bytes over
// the limit. Its key comes first, so a reader that merely cut the file off at the limit would
// return 1 and fail.
INSTANTIATE_TEST_SUITE_P(
    Files, IniFileTable,
    ::testing::Values(FileCase{"MissingFile", {}, {}, kDefault},
                      FileCase{"FileNameInOtherLetterCase", u"kelvorn.ini"_s, "[S]\nKey=found\n", u"found"_s},
                      FileCase{"HugeFileIsMissing", u"Kelvorn.INI"_s,
                               "[S]\nKey=1\n" + QByteArray(suite::utility::kMaxIniFileSize, ' '), kDefault}),
    [](const auto& info) { return std::string(info.param.tag); });

TEST(IniReader, DefaultIsTheVariantsTextAndEmptyWhenLeftOut) {
  // With no folders to search, the file cannot be found and both lookups must fall back on the
  // default.
  suite::utility::IniReader reader(QStringList{});
  EXPECT_EQ(reader.ReadValue(u"Kelvorn.INI"_s, u"S"_s, u"K"_s, u"1"_s), u"1"_s);
  EXPECT_EQ(reader.ReadValue(u"Kelvorn.INI"_s, u"S"_s, u"K"_s, QVariant()), QString());
}

// The first folder is empty, the second holds the name in other letter case and the third holds it
// exactly. The second must win: folder order counts for more than an exact spelling.
TEST(IniReader, FirstFolderHoldingTheFileIsTheOneRead) {
  QTemporaryDir first, second, third;
  writeFile(second.filePath(u"KELVORN.INI"_s), "[S]\nKey=second\n");
  writeFile(third.filePath(u"Kelvorn.INI"_s), "[S]\nKey=third\nOther=third\n");

  suite::utility::IniReader reader({first.path(), second.path(), third.path()});
  EXPECT_EQ(reader.locate(u"Kelvorn.INI"_s), QFileInfo(second.filePath(u"KELVORN.INI"_s)).absoluteFilePath());
  EXPECT_EQ(reader.ReadValue(u"Kelvorn.INI"_s, u"S"_s, u"Key"_s, kDefault), u"second"_s);
  // The files are not merged: a key only the later file has is missing.
  EXPECT_EQ(reader.ReadValue(u"Kelvorn.INI"_s, u"S"_s, u"Other"_s, kDefault), kDefault);
}

// A name that something other than a regular file holds is no INI file: it is not found, so it never blocks
// the reader (a FIFO without a writer would, for good) or feeds it (a device never ends), and the next folder
// is looked in.
struct NotAFile {
  const char* tag;
  QString name;
  // Creates the object at the path and returns false where the system refuses, which skips the
  // test instead of failing it.
  std::function<bool(const QString& path)> make;
};

void PrintTo(const NotAFile& c, std::ostream* os) {
  *os << c.tag;
}

class IniReaderNotAFile : public ::testing::TestWithParam<NotAFile> {};

TEST_P(IniReaderNotAFile, IsNotFoundAndTheNextFolderIsRead) {
  QTemporaryDir first, second;
  const QString taken = first.filePath(GetParam().name);
  if (!GetParam().make(taken)) GTEST_SKIP() << "this machine cannot make " << GetParam().tag;
  writeFile(second.filePath(u"Kelvorn.INI"_s), "[S]\nKey=second\n");

  suite::utility::IniReader reader({first.path(), second.path()});
  EXPECT_EQ(reader.locate(u"Kelvorn.INI"_s), QFileInfo(second.filePath(u"Kelvorn.INI"_s)).absoluteFilePath());
  EXPECT_EQ(reader.ReadValue(u"Kelvorn.INI"_s, u"S"_s, u"Key"_s, kDefault), u"second"_s);
  // A full path names one candidate, so there is no next folder to fall back on and the default is
  // expected, although the second folder holds a good file.
  EXPECT_EQ(reader.ReadValue(taken, u"S"_s, u"Key"_s, kDefault), kDefault) << "named by its path";
}

INSTANTIATE_TEST_SUITE_P(
    Table, IniReaderNotAFile,
    ::testing::Values(
        NotAFile{"Fifo", u"Kelvorn.INI"_s,
                 [](const QString& p) { return ::mkfifo(QFile::encodeName(p).constData(), 0600) == 0; }},
        NotAFile{"FifoInOtherLetterCase", u"kelvorn.ini"_s,
                 [](const QString& p) { return ::mkfifo(QFile::encodeName(p).constData(), 0600) == 0; }},
        NotAFile{"LinkToADeviceThatNeverEnds", u"KELVORN.INI"_s,
                 [](const QString& p) {
                   // A symbolic link can be created even when its target does not exist, so the
                   // device is checked first. A dangling link would be passed over for another
                   // reason and prove nothing about devices.
                   return QFileInfo(u"/dev/zero"_s).exists() && QFile::link(u"/dev/zero"_s, p);
                 }},
        NotAFile{"Folder", u"Kelvorn.INI"_s, [](const QString& p) { return QDir().mkpath(p); }}),
    [](const auto& info) { return std::string(info.param.tag); });

// The folder list is empty, so the value can come only from the path itself. The file is written
// as Suite.ini and asked for as SUITE.INI: letter case is ignored in the file name of a full path
// too.
TEST(IniReader, AbsolutePathIsReadDirectly) {
  QTemporaryDir folder;
  writeFile(folder.filePath(u"Suite.ini"_s), "[S]\nKey=direct\n");
  suite::utility::IniReader reader(QStringList{});
  EXPECT_EQ(reader.ReadValue(folder.filePath(u"SUITE.INI"_s), u"S"_s, u"Key"_s, kDefault), u"direct"_s);
}

TEST(IniReader, FileChangedOnDiskIsReadAgain) {
  QTemporaryDir folder;
  const QString path = folder.filePath(u"Kelvorn.INI"_s);
  writeFile(path, "[S]\nKey=old\n");
  suite::utility::IniReader reader({folder.path()});
  // This first read gives the reader contents it could keep; without it the later reads would not
  // show that a change is noticed.
  ASSERT_EQ(reader.ReadValue(u"Kelvorn.INI"_s, u"S"_s, u"Key"_s, kDefault), u"old"_s);

  writeFile(path, "[S]\nKey=new\n");  // same size: only the time tells
  QFile file(path);
  ASSERT_TRUE(file.open(QIODevice::ReadWrite));
  // Both writes may fall within one tick of the file system's clock, so the time is moved 5
  // seconds on to make the change certain to show.
  ASSERT_TRUE(file.setFileTime(QFileInfo(path).lastModified().addSecs(5), QFileDevice::FileModificationTime));
  file.close();
  EXPECT_EQ(reader.ReadValue(u"Kelvorn.INI"_s, u"S"_s, u"Key"_s, kDefault), u"new"_s);

  // Once the file is gone the same reader must give the default, not the value it read before.
  QFile::remove(path);
  EXPECT_EQ(reader.ReadValue(u"Kelvorn.INI"_s, u"S"_s, u"Key"_s, kDefault), kDefault);
}

TEST(IniReader, FolderNamedByTheEnvironmentComesFirst) {
  QTemporaryDir folder;
  qputenv("KELVORN_INI_DIR", folder.path().toLocal8Bit());
  const QStringList folders = suite::utility::IniReader::defaultFolders();
  // Unset before the first assertion, since a failing ASSERT returns at once and would leave the
  // variable set for later tests.
  qunsetenv("KELVORN_INI_DIR");
  // Guards the indexing below, which reaches folders[2].
  ASSERT_GE(folders.size(), 3);
  EXPECT_EQ(folders[0], folder.path());
  EXPECT_EQ(folders[1], QCoreApplication::applicationDirPath());
  EXPECT_TRUE(folders[2].endsWith(u"/Kelvorn"_s)) << folders[2].toStdString();
  // The variable is unset by now, so a second call must leave the folder out: the list is worked
  // out anew, not kept from the first call.
  EXPECT_FALSE(suite::utility::IniReader::defaultFolders().contains(folder.path()));
}

}  // namespace
