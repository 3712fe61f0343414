// zel-list [--no-hidden] [--sort name|size|type|date|attr] [--desc] [--mask MASKS] LOCATION
//
// Lists a folder the way a list pane shows it: the same rows (hidden items,
// the virtual-item rule, folders kept whatever the mask), the same order and
// the six column texts, separated by tabs, one row a line. The Trash's rows
// have two more: the folder each item came from and when it was deleted.
#include <cstdio>

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QStringList>

#include "environment.h"
#include "errors.h"
#include "file_mask.h"
#include "list_columns.h"
#include "paths.h"
#include "shell_file_list.h"
#include "tool_cli.h"

namespace {

using ToolCli::BadUsage;
using ToolCli::Fail;
using ToolCli::Failed;

const char* Usage =
    "usage: zel-list [--no-hidden] [--sort name|size|type|date|attr] [--desc] [--mask MASKS] LOCATION\n"
    "  LOCATION   a folder path, or a stored location: \":::\" + hexadecimal bytes,\n"
    "             \"::CSIDL_\" + a special folder name, \"::R:\" + a user folder name, \"::ZEL32\" + a path\n"
    "  --no-hidden      leave out hidden items (names starting with \".\")\n"
    "  --sort COLUMN    the sort column (default: name); --desc reverses the order\n"
    "  --mask MASKS     file masks such as \"*.jpg;*.png;\"; folders are always listed\n"
    "Prints Name, Comment, Size, FileType, LastUpdate and Attributes, separated by tabs;\n"
    "for the Trash (\"::CSIDL_BITBUCKET\") also Original location and Deleted.\n";

// Control characters and backslashes are written as escapes, so that a name
// with a tab or a line break cannot split a row.
QString Escaped(const QString& text) {
  QString out;
  out.reserve(text.size());
  for (QChar c : text) {
    const char16_t u = c.unicode();
    // The backslash is doubled first so that an escape written here cannot be read back as a
    // literal one. Other C0 controls and DEL become \x with two zero-padded lowercase hex digits,
    // so U+0001 gives "\x01" and U+007F gives "\x7f".
    if (u == u'\\') out += QLatin1String("\\\\");
    else if (u == u'\t') out += QLatin1String("\\t");
    else if (u == u'\n') out += QLatin1String("\\n");
    else if (u == u'\r') out += QLatin1String("\\r");
    else if (u < 0x20 || u == 0x7F) out += QStringLiteral("\\x%1").arg(int(u), 2, 16, QLatin1Char('0'));
    else out += c;
  }
  return out;
}

// The owner the shell list asks which items to keep. Hidden starts true, so hidden items are
// listed unless --no-hidden clears it. The default mask "*.*;" is the one the --mask option
// replaces.
class TListOwner : public TShellFileListOwner {
public:
  bool Hidden = true;
  TFileMask Mask{QStringLiteral("*.*;")};
  bool IncludeHidden() const override { return Hidden; }
  bool FilterItem(TShellFileItem* item) override {
    // A folder passes whatever the mask says, and a mask that matches everything skips the name
    // test. Any other item is kept only when Mask.Matches accepts its display name.
    return Mask.MatchesAll() || item->IsFolder() || Mask.Matches(item->GetDisplayName());
  }
};

// The folder a location names; null with a message when it names none.
QByteArray Resolve(const QString& location, QString* error) {
  // The decoded bytes reach the lambda, which copies them into list. A text that cannot be
  // converted throws EConvertError, and its message goes into the error.
  if (location.contains(QLatin1String(":::"))) {
    QByteArray list;
    try {
      TextToIdList(location, [&list](const QByteArray& bytes) { list = IdList::Copy(bytes); });
    } catch (const EConvertError& e) {
      *error = QStringLiteral("\"%1\": %2").arg(location, e.Message());
      return {};
    }
    // A list is returned only when it is non-null and BindFolder accepts it; anything else sets
    // the error and yields a null array.
    if (list.isNull() || !BindFolder(list)) *error = QStringLiteral("\"%1\" names no folder").arg(location);
    return BindFolder(list) ? list : QByteArray();
  }
  if (location.contains(QLatin1String("::CSIDL_"))) {
    const QByteArray list = SpecialFolderLocation(CsidlFromName(location));
    if (list.isNull() || !BindFolder(list)) {
      *error = QStringLiteral("\"%1\" is no special folder here").arg(location);
      return {};
    }
    return list;
  }
  QString path = location;
  // A "::R:" name must map to a path through ShellFolderPath, and an empty result means there is
  // no such user folder. "::ZEL32" text is expanded, and any other text is taken as a plain path.
  if (location.contains(QLatin1String("::R:"))) {
    path = ShellFolderPath(location);
    if (path.isEmpty()) {
      *error = QStringLiteral("\"%1\" names no user folder").arg(location);
      return {};
    }
  } else if (location.contains(QLatin1String("::ZEL32"))) {
    path = ExpandZelPrefix(location);
  }
  // A relative path is made absolute against the current folder, so "photos" run from /home/a is
  // checked as /home/a/photos.
  path = QFileInfo(path).absoluteFilePath();
  // The message tells a path that exists but is not a folder from one that does not exist at all.
  if (!QFileInfo(path).isDir()) {
    *error = QFileInfo::exists(path) ? QStringLiteral("\"%1\" is not a folder").arg(location)
                                     : QStringLiteral("\"%1\" does not exist").arg(location);
    return {};
  }
  // cleanPath drops "." and ".." parts, repeated separators and a trailing slash, so "/a/b/../c/"
  // becomes "/a/c".
  const QByteArray list = IDListFromPath(QDir::cleanPath(path));
  if (list.isNull()) *error = QStringLiteral("\"%1\" cannot be listed").arg(location);
  return list;
}

}  // namespace

int main(int argc, char** argv) {
  QCoreApplication app(argc, argv);
  ToolCli::Begin("zel-list", Usage);
  Environment::SetProgramFolder(QCoreApplication::applicationDirPath());
  QStringList args = app.arguments().mid(1);
  TListOwner owner;
  int column = SortByName;
  bool descending = false;
  QString location;
  // Arguments are taken from the front, and an option's value is taken with a second takeFirst, so
  // "--mask *.jpg" uses two words.
  while (!args.isEmpty()) {
    const QString a = args.takeFirst();
    if (a == QLatin1String("--help") || a == QLatin1String("-h")) {
      return ToolCli::Help();
    } else if (a == QLatin1String("--no-hidden")) {
      owner.Hidden = false;
    } else if (a == QLatin1String("--desc")) {
      descending = true;
    } else if (a == QLatin1String("--sort") || a == QLatin1String("--mask")) {
      if (args.isEmpty()) return Fail(BadUsage, a + QStringLiteral(" needs a value"));
      const QString value = args.takeFirst();
      if (a == QLatin1String("--sort")) {
        // Starting at NoSortKey shows when no column matched. Columns without a SortWord are
        // neither matchable nor listed in the error message.
        column = NoSortKey;
        QStringList words;
        for (const TListColumnInfo& c : ListColumns) {
          if (!c.SortWord) continue;
          words.append(QLatin1String(c.SortWord));
          if (value == QLatin1String(c.SortWord)) column = c.Sort;
        }
        if (column == NoSortKey)
          return Fail(BadUsage, QStringLiteral("unknown sort column \"%1\" (%2)").arg(value, words.join(QLatin1String(", "))));
      } else {
        // A missing trailing semicolon is added, so "*.jpg" becomes "*.jpg;", in the same form as
        // the default mask.
        owner.Mask = TFileMask(value.endsWith(u';') ? value : value + u';');
      }
    } else if (a.startsWith(QLatin1String("--"))) {
      return Fail(BadUsage, QStringLiteral("unknown option %1").arg(a));
    } else if (location.isNull()) {
      location = a;
    } else {
      return Fail(BadUsage, QStringLiteral("one location only"));
    }
  }
  if (location.isEmpty()) return Fail(BadUsage, QStringLiteral("no location"));

  QString error;
  const QByteArray folder = Resolve(location, &error);
  if (folder.isNull()) return Fail(Failed, error);

  TShellFileList list(&owner);
  // The column and direction are set on the empty list, so the fill sorts once.
  list.SetSortDirection(column, descending ? -1 : 1);
  list.SortBy(column);
  list.SetFolder(folder);
  TItemId first;
  // The Trash is recognized as a one-level list whose first item is of kind Trash. Only then are
  // ListColumnCount columns printed rather than FileColumnCount.
  const bool trash = IdList::Level(folder) == 1 && IdList::First(folder, &first) && first.Kind == TIdKind::Trash;
  const int shown = trash ? ListColumnCount : FileColumnCount;
  QByteArray out;
  // Rows come out in the list's order, which is the sort that was set before the fill.
  for (int i = 0; i < list.Count(); ++i) {
    TShellFileItem* item = list.GetItem(i);
    QString line;
    for (int c = 0; c < shown; ++c) {
      if (c) line += u'\t';
      line += Escaped(item->ColumnText(c));
    }
    out += line.toUtf8();
    out += '\n';
    // The buffer is written out each time it passes 1 << 20 = 1,048,576 bytes. This bounds memory
    // on a huge folder while still writing in large blocks.
    if (out.size() > (1 << 20)) {
      std::fwrite(out.constData(), 1, size_t(out.size()), stdout);
      out.clear();
    }
  }
  std::fwrite(out.constData(), 1, size_t(out.size()), stdout);
  // A failed flush, for example into a closed pipe, makes the tool return Failed even after every
  // row was queued.
  return std::fflush(stdout) == 0 ? 0 : Failed;
}
