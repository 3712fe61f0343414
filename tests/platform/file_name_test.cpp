/*
 * Checks that FileName maps any file-name bytes to a QString and back without loss. Valid UTF-8
 * decodes as usual, and each other byte becomes one escape unit, 0xDC00 plus the byte, as the
 * cases show with 0xFE becoming 0xDCFE. Encode reverses this and refuses any text that no byte
 * sequence decodes to, so two texts never name one file. Real files with such names are then
 * reopened through decoded paths, and file URLs carry the raw bytes percent-encoded.
 */
#include <gtest/gtest.h>

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <QFile>
#include <QRandomGenerator>

#include "file_name.h"
#include "temp_world.h"

namespace {

// Builds text from raw UTF-16 units, so escape units and lone surrogates can be written directly.
QString Units(std::initializer_list<char16_t> units) {
  QString s;
  for (char16_t u : units) s.append(QChar(u));
  return s;
}

}  // namespace

TEST(FileName, DecodesUtf8AndEscapesEveryOtherByte) {
  struct Case {
    QByteArray Bytes;
    QString Text;
  } cases[] = {
      {"plain.txt", "plain.txt"},
      {"caf\xc3\xa9", QString::fromUtf8("caf\xc3\xa9")},
      {"\xf0\x9f\x93\xb7 photo", QString::fromUtf8("\xf0\x9f\x93\xb7 photo")},
      {"bad\xfe", "bad" + Units({0xDCFE})},
      {"\xc0\xaf", Units({0xDCC0, 0xDCAF})},                  // an overlong "/"
      {"\xed\xb2\x80", Units({0xDCED, 0xDCB2, 0xDC80})},      // a surrogate written as UTF-8
      {"\xf4\x90\x80\x80", Units({0xDCF4, 0xDC90, 0xDC80, 0xDC80})},  // beyond U+10FFFF
      {"\xe2\x82", Units({0xDCE2, 0xDC82})},                  // cut short
      {"\xe2\x82x", Units({0xDCE2, 0xDC82}) + "x"},
      {"\xa9\xc3\xa9", Units({0xDCA9}) + QString::fromUtf8("\xc3\xa9")},
  };
  // Each case is checked in both directions, and RoundTrips must agree.
  for (const Case& c : cases) {
    EXPECT_EQ(FileName::Decode(c.Bytes), c.Text) << c.Bytes.toHex().constData();
    bool ok = false;
    EXPECT_EQ(FileName::Encode(c.Text, &ok), c.Bytes) << c.Bytes.toHex().constData();
    EXPECT_TRUE(ok);
    EXPECT_TRUE(FileName::RoundTrips(c.Text));
  }
  // Qt's own decoding makes two names of one: the reason for all this.
  EXPECT_EQ(QFile::encodeName(QFile::decodeName("bad\xfe")), QByteArray("bad\xef\xbf\xbd"));
}

TEST(FileName, EveryByteSequenceComesBackExactly) {
  // All one- and two-byte names, and random longer ones.
  for (int a = 1; a < 256; ++a) {
    for (int b = 0; b < 256; ++b) {
      QByteArray bytes(1, char(a));
      if (b) bytes.append(char(b));
      ASSERT_EQ(FileName::Encode(FileName::Decode(bytes)), bytes) << bytes.toHex().constData();
    }
  }
  // A fixed seed keeps any failure reproducible.
  QRandomGenerator random(21);
  for (int i = 0; i < 20000; ++i) {
    QByteArray bytes(1 + int(random.bounded(12)), '\0');
    for (char& c : bytes) c = char(1 + random.bounded(255));
    // Lean towards the bytes UTF-8 is made of.
    if (i % 2) bytes[0] = char(0xC0 | random.bounded(0x40));
    ASSERT_EQ(FileName::Encode(FileName::Decode(bytes)), bytes) << bytes.toHex().constData();
  }
}

TEST(FileName, TextsThatNameNoFileAreRefused) {
  const QString refused[] = {
      Units({'a', 0xD800}),          // a lone high surrogate
      Units({0xDC41}),               // a low surrogate no byte stands for
      Units({0xDCC3, 0xDCA9}),       // escapes of bytes that spell "é": another name
      Units({0xDCF0, 0xDC9F, 0xDC93, 0xDCB7}),
  };
  // For each of these, Encode gives a null array and clears ok, which keeps decoding and encoding
  // one-to-one.
  for (const QString& name : refused) {
    bool ok = true;
    EXPECT_TRUE(FileName::Encode(name, &ok).isNull());
    EXPECT_FALSE(ok);
    EXPECT_FALSE(FileName::RoundTrips(name));
  }
}

TEST(FileName, NamesFromTheDirectoryOpenTheSameFile) {
  TTempWorld w;
  const QByteArray folder = QFile::encodeName(w.Root()) + "/names";
  ASSERT_EQ(::mkdir(folder.constData(), 0700), 0);
  // Besides two non-UTF-8 names, there is the name Qt's own decoding makes of "bad\xfe", so those
  // two must stay distinct, and each file holds its own name.
  const QByteArray names[] = {"bad\xfe", "bad\xef\xbf\xbd", "\xff\xfe", "ok"};
  for (const QByteArray& n : names) {
    const int fd = ::open(folder + '/' + n, O_WRONLY | O_CREAT | O_EXCL, 0600);
    ASSERT_GE(fd, 0);
    ASSERT_EQ(::write(fd, n.constData(), size_t(n.size())), n.size());
    ::close(fd);
  }
  DIR* dir = ::opendir(folder.constData());
  ASSERT_TRUE(dir);
  int seen = 0;
  while (dirent* e = ::readdir(dir)) {
    // Skips "." and ".."; none of the four files starts with a dot.
    if (e->d_name[0] == '.') continue;
    const QString path = FileName::Decode(folder) + '/' + FileName::Decode(e->d_name);
    const int fd = ::open(FileName::Encode(path).constData(), O_RDONLY);
    ASSERT_GE(fd, 0) << e->d_name;
    char content[64] = {};
    const ssize_t n = ::read(fd, content, sizeof content);
    ::close(fd);
    // Matching content proves that the decoded and re-encoded path opened the very file the
    // directory listed.
    EXPECT_EQ(QByteArray(content, int(n)), QByteArray(e->d_name));
    ++seen;
  }
  ::closedir(dir);
  EXPECT_EQ(seen, 4);
  // QTemporaryDir cannot remove names that are not UTF-8.
  for (const QByteArray& n : names) ::unlink(folder + '/' + n);
}

// File URLs as other file managers write and read them: the path's bytes,
// percent-encoded.
TEST(FileName, FileUrlsCarryTheBytes) {
  const QString bad = FileName::Decode(QByteArray("/x/a b%\xfe"));
  // Space, percent and the raw byte each become a %XX escape, while a relative path has no URL and
  // gives an empty array.
  EXPECT_EQ(FileName::FileUrl(bad), "file:///x/a%20b%25%FE");
  EXPECT_EQ(FileName::FileUrl(QStringLiteral("relative")), QByteArray());
  struct Case {
    const char* url;
    QByteArray path;  // empty: no file
  } cases[] = {
      {"file:///x/a%20b%25%FE", "/x/a b%\xfe"},
      {"file://localhost/x/%C3%A9", "/x/\xc3\xa9"},
      {"  file:///x/y\r", "/x/y"},
      {"file:///x/y#frag", "/x/y"},
      {"file://otherhost/x", ""},
      {"https://example.org/x", ""},
      {"file:///x/%00y", ""},
      {"file:", ""},
  };
  // An empty expected path means PathOfFileUrl refuses: another host, another scheme, an encoded
  // NUL or a bare "file:". Localhost is accepted, and surrounding blanks, a CR and a fragment are
  // dropped.
  for (const Case& c : cases) {
    SCOPED_TRACE(c.url);
    const QString path = FileName::PathOfFileUrl(c.url);
    EXPECT_EQ(FileName::Encode(path), c.path);
  }
}
