/*
 * Tests the shell namespace: item id lists and their paths, folder binding and listing, hidden
 * items, volumes and network mounts from a mount table, the Trash, attributes, sort codes, icons
 * and the read-only attribute. Each test builds a TShellWorld, fills its Home, Desktop, Stick,
 * Trash or mount table, then asks the namespace through its free functions or a folder from
 * BindFolder. The helpers turn a folder's listing into display names and kinds, so most checks
 * compare name lists. Special folders are reached by number through SpecialFolderLocation, and
 * Classification shows which folder each number is.
 */
#include <gtest/gtest.h>

#include <fcntl.h>
#include <linux/fs.h>
#include <sys/ioctl.h>
#include <sys/mount.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <atomic>
#include <thread>

#include <QDeadlineTimer>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QThread>

#include "file_name.h"

#include "paths.h"
#include "shell_image_list.h"
#include "shell_items.h"
#include "shell_namespace.h"
#include "shell_world.h"

namespace {

// One listed child as the tests compare it: the name the folder shows for it, and the kind of its
// id.
struct TChild {
  QString Name;
  TIdKind Kind;
};

// Binds the list and lists it with the given flags, in the folder's own order; a list that does
// not bind gives an empty result instead of a failure. Hidden items come back only when a caller
// adds SHCONTF_INCLUDEHIDDEN.
QList<TChild> Children(const QByteArray& folderList, quint32 flags = SHCONTF_FOLDERS | SHCONTF_NONFOLDERS) {
  QList<TChild> out;
  const auto folder = BindFolder(folderList);
  if (!folder) return out;
  // SHGDN_INFOLDER gives the name within the folder, such as "notes.txt" rather than a whole path.
  folder->Enumerate(flags, [&](TEnumItem&& e) { out.append({folder->DisplayName(e.Id, SHGDN_INFOLDER), e.Id.Kind}); });
  return out;
}

// Keeps only the names, in listing order; callers sort when the folder's order is not fixed.
QStringList Names(const QList<TChild>& children) {
  QStringList names;
  for (const TChild& c : children) names.append(c.Name);
  return names;
}

// Appends one made id to the parent without looking at the disk, so tests can build lists that
// name nothing real, such as a folder straight under Computer.
QByteArray Child(const QByteArray& parent, TIdKind kind, const QString& name) {
  return IdList::Concat(parent, IdList::Make(kind, name));
}

// Classification checks that this list is typed itMyComputer.
QByteArray Computer() { return SpecialFolderLocation(17); }

}  // namespace

// The root lists its own four items in a fixed order, then the Desktop folder's entries in
// whatever order they come.
TEST(ShellNamespace, TheRootHoldsTheOwnItemsThenTheDesktopFolder) {
  TShellWorld w;
  w.MakeFile(w.Desktop() + "/notes.txt");
  QDir().mkpath(w.Desktop() + "/Projects");
  w.MakeFile(w.Desktop() + "/.hidden");
  const QList<TChild> all = Children(IdList::Desktop(), SHCONTF_FOLDERS | SHCONTF_NONFOLDERS | SHCONTF_INCLUDEHIDDEN);
  QStringList names = Names(all);
  // Guards the mid(0, 4) below: with fewer than four names the test stops here.
  ASSERT_GE(names.size(), 4);
  EXPECT_EQ(names.mid(0, 4), (QStringList{"Computer", "Home", "Trash", "Network"}));
  names = names.mid(4);
  // Sorted because the Desktop's own entries have no fixed order; ".hidden" is there only because
  // hidden items were asked for.
  names.sort();
  EXPECT_EQ(names, (QStringList{".hidden", "Projects", "notes.txt"}));
  // Without the hidden flag, and folders only.
  EXPECT_EQ(Names(Children(IdList::Desktop(), SHCONTF_FOLDERS)),
            (QStringList{"Computer", "Home", "Trash", "Network", "Projects"}));
}

// Hidden items are dot-files and the names a folder's ".hidden" lists, one a
// line; a line that is no plain name hides nothing, and a ".hidden" that is
// no regular file (a FIFO would block the reader) is not read.
TEST(ShellNamespace, HiddenItemsAreDotFilesAndThoseTheHiddenFileLists) {
  TShellWorld w;
  const QString dir = w.Home() + "/photos";
  for (const char* f : {".dot", "listed.txt", "shown.txt", "crlf.txt", "other"}) w.MakeFile(dir + "/" + f);
  QDir().mkpath(dir + "/sub");
  QFile hidden(dir + "/.hidden");
  ASSERT_TRUE(hidden.open(QIODevice::WriteOnly));
  // "listed.txt" and "sub" hide a file and a folder; "crlf.txt\r" still hides crlf.txt, so the
  // trailing CR is dropped; "../other" leaves "other" shown; the empty line and "missing" hide
  // nothing.
  hidden.write("listed.txt\nsub\ncrlf.txt\r\n../other\n\nmissing\n");
  hidden.close();
  const QByteArray list = IDListFromPath(dir);
  const quint32 all = SHCONTF_FOLDERS | SHCONTF_NONFOLDERS;
  QStringList names = Names(Children(list, all));
  names.sort();
  // Only two names survive: dot-files, including ".hidden" itself, and every listed name are gone.
  EXPECT_EQ(names, (QStringList{"other", "shown.txt"}));
  names = Names(Children(list, all | SHCONTF_INCLUDEHIDDEN));
  names.sort();
  EXPECT_EQ(names, (QStringList{".dot", ".hidden", "crlf.txt", "listed.txt", "other", "shown.txt", "sub"}));

  ASSERT_TRUE(QFile::remove(dir + "/.hidden"));
  // With ".hidden" a FIFO, the listing must return without reading it, so only the dot-files stay
  // hidden.
  ASSERT_EQ(::mkfifo(QFile::encodeName(dir + "/.hidden").constData(), 0600), 0);
  names = Names(Children(list, all));
  names.sort();
  EXPECT_EQ(names, (QStringList{"crlf.txt", "listed.txt", "other", "shown.txt", "sub"}));
}

TEST(ShellNamespace, ComputerShowsTheUserVolumes) {
  TShellWorld w;
  // Of these five mounts, only the stick appears under Computer, and the nfs export appears under
  // Network.
  w.SetMounts({QStringLiteral("/dev/sdz1 %1 vfat").arg(w.Stick()), "/dev/sda1 /boot ext4", "/dev/sda2 /etc/hosts ext4",
               "tmpfs /run/user/0 tmpfs", "server:/export /net/export nfs4"});
  const QList<TChild> volumes = Children(Computer());
  ASSERT_EQ(volumes.size(), 2);
  // The root volume is listed first, under its mount point, though no line of the table names it.
  EXPECT_EQ(volumes[0].Name, "/");  // no label: the mount point
  EXPECT_EQ(volumes[1].Name, "MY STICK");
  EXPECT_EQ(volumes[1].Kind, TIdKind::Volume);
  const QList<TChild> network = Children(SpecialFolderLocation(18));
  ASSERT_EQ(network.size(), 1);
  EXPECT_EQ(network[0].Name, "server:/export");
  EXPECT_EQ(VolumeName("/dev/sdz1"), "My stick");
  // A device with no known label gives an empty name.
  EXPECT_EQ(VolumeName("/dev/sdy9"), "");
}

// Every existing absolute path maps to a list and back to the same path and the same bytes,
// including blanks, non-ASCII, a line break and paths on the stick.
TEST(ShellNamespace, PathsAndListsAreExactInverses) {
  TShellWorld w;
  const QStringList paths = {
      w.Home(),
      w.MakeFile(w.Home() + "/with blanks/and ünïcödé/file name.txt"),
      w.MakeFile(w.Home() + "/line\nbreak"),
      w.MakeFile(w.Stick() + "/DCIM/100/IMG_0001.JPG"),
      w.Stick(),
      QStringLiteral("/"),
  };
  for (const QString& p : paths) {
    const QByteArray list = IDListFromPath(p);
    ASSERT_FALSE(list.isNull()) << p.toStdString();
    EXPECT_EQ(PathFromIDList(list), p);
    EXPECT_EQ(IDListFromPath(PathFromIDList(list)), list);
  }
  // A path on the stick goes through the stick's volume.
  QList<TItemId> ids;
  // Split breaks the list into its ids; a path on the stick gives three, the second being the
  // volume named by the stick's mount point.
  IdList::Split(IDListFromPath(w.Stick() + "/DCIM"), &ids);
  ASSERT_EQ(ids.size(), 3);
  EXPECT_EQ(ids[1].Kind, TIdKind::Volume);
  EXPECT_EQ(ids[1].NameText(), w.Stick());
  // Missing, relative and empty paths have no list; lists that make no sense have no path.
  for (const QString& p : {w.Home() + "/missing", QStringLiteral("relative/path"), QString()})
    EXPECT_TRUE(IDListFromPath(p).isNull()) << p.toStdString();
  // None of these has a path: the empty list, a folder straight under Computer, a volume straight
  // under the root, and ".." under Home, so no id climbs out of its parent.
  for (const QByteArray& l : {QByteArray(), Child(Computer(), TIdKind::Folder, "x"),
                              Child(IdList::Desktop(), TIdKind::Volume, "/"),
                              Child(IDListFromPath(w.Home()), TIdKind::Folder, "..")})
    EXPECT_EQ(PathFromIDList(l), QString());
}

TEST(ShellNamespace, LocationsOfVirtualFoldersRoundTripAsText) {
  TShellWorld w;
  w.Trashed("report.txt", w.Home() + "/work/report.txt");
  // Computer, Trash and Network each survive the text form byte for byte and still bind;
  // TextToIdList hands its result to the callback.
  for (int csidl : {17, 10, 18}) {
    const QByteArray list = SpecialFolderLocation(csidl);
    const QString text = IdListToText(list);
    QByteArray back;
    TextToIdList(text, [&back](const QByteArray& b) { back = b; });
    EXPECT_EQ(back, list) << text.toStdString();
    EXPECT_TRUE(BindFolder(back)) << csidl;
  }
  // A trashed file is no file-system item: its location is the text form.
  const QByteArray trash = SpecialFolderLocation(10);
  // A trash entry's id carries the real path under the Trash's files folder: PathFromIDList
  // refuses it, RealPathFromIDList returns it.
  const QByteArray entry = Child(trash, TIdKind::TrashEntry, w.Trash() + "/files/report.txt");
  EXPECT_EQ(PathFromIDList(entry), QString());
  EXPECT_EQ(RealPathFromIDList(entry), w.Trash() + "/files/report.txt");
  QByteArray back;
  TextToIdList(IdListToText(entry), [&back](const QByteArray& b) { back = b; });
  EXPECT_EQ(back, entry);
}

TEST(ShellNamespace, TrashShowsOriginalNames) {
  TShellWorld w;
  w.Trashed("photo.jpg", w.Home() + "/Pictures/photo.jpg");
  w.Trashed("photo.2.jpg", w.Stick() + "/photo.jpg");
  w.Trashed("old folder", w.Home() + "/old folder", true);
  w.MakeFile(w.Trash() + "/files/no-info.txt");
  QStringList names = Names(Children(SpecialFolderLocation(10)));
  names.sort();
  // Names come from the .trashinfo files, so two entries both show "photo.jpg" and neither is
  // dropped; the file with no info shows its own name.
  EXPECT_EQ(names, (QStringList{"no-info.txt", "old folder", "photo.jpg", "photo.jpg"}));
  // With folders only, just the entry trashed as a folder is left.
  EXPECT_EQ(Names(Children(SpecialFolderLocation(10), SHCONTF_FOLDERS)), QStringList{"old folder"});
}

// A .trashinfo that is a FIFO (or a link, or anything but a file) is not
// opened for reading: a plain open would wait for a writer for ever.
TEST(ShellNamespace, TrashListingIsNotHeldUpByAFifoInfo) {
  TShellWorld w;
  w.Trashed("photo.jpg", w.Home() + "/Pictures/photo.jpg");
  // trap.jpg has a file but its info is a FIFO, so it is listed under its own file name.
  w.MakeFile(w.Trash() + "/files/trap.jpg", 3);
  const QString fifo = w.Trash() + "/info/trap.jpg.trashinfo";
  ASSERT_EQ(::mkfifo(QFile::encodeName(fifo).constData(), 0600), 0);
  std::atomic<bool> done{false};
  QStringList names;
  // The listing runs on its own thread so that a listing stuck on the FIFO fails the test instead
  // of hanging it.
  std::thread lister([&] {
    names = Names(Children(SpecialFolderLocation(10)));
    done = true;
  });
  // Polls every 5 ms for up to 10 s.
  QDeadlineTimer deadline(10000);
  while (!done && !deadline.hasExpired()) QThread::msleep(5);
  if (!done) {
    ::close(::open(QFile::encodeName(fifo).constData(), O_WRONLY | O_NONBLOCK));
    ADD_FAILURE() << "the Trash listing waited on a FIFO .trashinfo";
  }
  lister.join();
  names.sort();
  EXPECT_EQ(names, (QStringList{"photo.jpg", "trap.jpg"}));
}

// A volume's trash is listed when it is the user's; one another user made
// for us is not.
TEST(ShellNamespace, TrashListsTheUsersVolumeTrashes) {
  TShellWorld w;
  // The per-user trash on a volume is ".Trash-" followed by the effective uid; mode 0700 keeps it
  // the user's alone.
  const QString ours = w.Stick() + "/.Trash-" + QString::number(::geteuid());
  QDir().mkpath(ours + "/files/album");
  QDir().mkpath(ours + "/info");
  ::chmod(QFile::encodeName(ours).constData(), 0700);
  QFile info(ours + "/info/album.trashinfo");
  ASSERT_TRUE(info.open(QIODevice::WriteOnly));
  // Path is relative to the volume and percent-encoded: the listing shows the last part decoded,
  // "holiday album".
  info.write("[Trash Info]\nPath=DCIM/holiday%20album\nDeletionDate=2026-01-02T03:04:05\n");
  info.close();
  EXPECT_EQ(Names(Children(SpecialFolderLocation(10))), QStringList{"holiday album"});
  // Only root can give the folder to another uid, so other users end the test here.
  if (::geteuid() != 0) return;
  ASSERT_EQ(::chown(QFile::encodeName(ours).constData(), 4001, 4001), 0);
  // Owned by uid 4001, the same folder is no longer listed.
  EXPECT_EQ(Names(Children(SpecialFolderLocation(10))), QStringList());
}

// Names that are not UTF-8 are listed and their ids and paths keep the bytes,
// so that every later call reaches that file and no other.
TEST(ShellNamespace, NamesThatAreNotUtf8KeepTheirBytes) {
  TShellWorld w;
  const QString d = w.Home() + "/bytes";
  QDir().mkpath(d);
  const QByteArray folder = QFile::encodeName(d);
  // The second name is the UTF-8 bytes of the replacement character, which a lossy decode of the
  // first would produce; each file holds its own name, so its size tells which file a call
  // reached.
  for (const QByteArray& name : {QByteArray("bad\xfe"), QByteArray("bad\xef\xbf\xbd")}) {
    const int fd = ::open(folder + '/' + name, O_WRONLY | O_CREAT | O_EXCL, 0644);
    ASSERT_GE(fd, 0);
    ASSERT_EQ(::write(fd, name.constData(), size_t(name.size())), name.size());
    ::close(fd);
  }
  // A folder whose name is no UTF-8 either, to prove it can still be bound.
  ASSERT_EQ(::mkdir(folder + "/dir\xff", 0755), 0);
  const QByteArray list = IDListFromPath(d);
  const auto bound = BindFolder(list);
  ASSERT_TRUE(bound);
  QMap<QByteArray, QString> paths;
  bound->Enumerate(SHCONTF_FOLDERS | SHCONTF_NONFOLDERS, [&](TEnumItem&& e) {
    // Keyed by the raw name bytes, so two names that would decode alike stay two entries.
    paths[e.Id.Name] = bound->ChildPath(e.Id);
    EXPECT_EQ(bound->DisplayName(e.Id, SHGDN_INFOLDER), FileName::Decode(e.Id.Name));
    TFindData data;
    EXPECT_TRUE(ReadFindData(bound->ChildPath(e.Id), QString(), &data)) << e.Id.Name.toHex().constData();
    // Folders report size 0; files report their name's length, which proves the path reached that
    // very file.
    EXPECT_EQ(data.Size, e.Id.Kind == TIdKind::Folder ? 0u : quint64(e.Id.Name.size()));
    // The id of the path is the id the listing gave.
    EXPECT_EQ(IDListFromPath(bound->ChildPath(e.Id)), IdList::Concat(list, e.RelativeId));
  });
  // QMap orders keys by bytes: "bad\xef..." before "bad\xfe", both before "dir\xff".
  ASSERT_EQ(paths.keys(), (QList<QByteArray>{"bad\xef\xbf\xbd", "bad\xfe", "dir\xff"}));
  // Encoding each path gives back exactly the folder's bytes, a slash and the name's bytes.
  for (auto it = paths.cbegin(); it != paths.cend(); ++it) EXPECT_EQ(FileName::Encode(it.value()), folder + '/' + it.key());
  EXPECT_NE(paths.value("bad\xfe"), paths.value("bad\xef\xbf\xbd"));
  EXPECT_TRUE(BindFolder(IDListFromPath(paths.value("dir\xff"))));
}

TEST(ShellNamespace, Classification) {
  TShellWorld w;
  w.MakeFile(w.Desktop() + "/a.txt");
  QDir().mkpath(w.Stick() + "/DCIM");
  w.Trashed("gone.txt", "/x/gone.txt");
  // A Home id made by hand under the root, named by the last part of the home path.
  const QByteArray home = Child(IdList::Desktop(), TIdKind::Home, QFileInfo(w.Home()).fileName());
  struct Case {
    QByteArray List;
    TShItemIDType Type;
  } cases[] = {
      {IdList::Desktop(), itDeskTop},
      {Computer(), itMyComputer},
      {SpecialFolderLocation(10), itBitBucket},
      {SpecialFolderLocation(18), itNetWork},
      {home, itFolder},
      {Child(IdList::Desktop(), TIdKind::File, "a.txt"), itFile},
      {Child(Computer(), TIdKind::Volume, w.Stick()), itRootDrive},
      {IDListFromPath(w.Stick() + "/DCIM"), itFolder},
      {IDListFromPath(w.Desktop() + "/a.txt"), itFile},
      {Child(SpecialFolderLocation(10), TIdKind::TrashEntry, w.Trash() + "/files/gone.txt"), itVirtual},
      {QByteArray(), itUnknown},
  };
  // Printed in hex on failure, since the lists are binary.
  for (const Case& c : cases) EXPECT_EQ(ItemType(c.List), c.Type) << c.List.toHex().constData();
  EXPECT_EQ(ItemDisplayName(IdList::Desktop()), "Desktop");
  EXPECT_EQ(ItemDisplayName(home), "Home");
  // The hand-made Home id resolves to the real home path.
  EXPECT_EQ(PathFromIDList(home), w.Home());
}

TEST(ShellNamespace, Attributes) {
  TShellWorld w;
  const QString folder = w.Home() + "/folder";
  w.MakeFile(folder + "/sub/x");
  w.MakeFile(w.Home() + "/.profile");
  w.MakeFile(w.Home() + "/app.desktop");
  QFile::link(folder, w.Home() + "/link");
  auto attrs = [](const QString& path, quint32 mask) { return ItemAttributes(IDListFromPath(path), mask); };
  // Every bit asked for, so the result holds all that apply.
  const quint32 all = 0xFFFFFFFF;
  const quint32 f = attrs(folder, all);
  EXPECT_EQ(f & (SFGAO_FOLDER | SFGAO_FILESYSTEM | SFGAO_DROPTARGET | SFGAO_HASSUBFOLDER | SFGAO_CANRENAME),
            quint32(SFGAO_FOLDER | SFGAO_FILESYSTEM | SFGAO_DROPTARGET | SFGAO_HASSUBFOLDER | SFGAO_CANRENAME));
  // "sub" holds only a file, so it has no subfolder bit.
  EXPECT_FALSE(attrs(folder + "/sub", all) & SFGAO_HASSUBFOLDER);
  EXPECT_TRUE(attrs(w.Home() + "/.profile", all) & SFGAO_HIDDEN);
  EXPECT_FALSE(attrs(w.Home() + "/.profile", all) & SFGAO_FOLDER);
  // A .desktop file counts as a link though it is a regular file.
  EXPECT_TRUE(attrs(w.Home() + "/app.desktop", all) & SFGAO_LINK);
  // A symlink to a folder is both link and folder.
  EXPECT_EQ(attrs(w.Home() + "/link", all) & (SFGAO_LINK | SFGAO_FOLDER), quint32(SFGAO_LINK | SFGAO_FOLDER));
  // Only the asked bits come back; the test is true only when all of them are set.
  EXPECT_EQ(attrs(folder, SFGAO_FOLDER), quint32(SFGAO_FOLDER));
  // ItemHasAttributes is true only when every asked bit is set: the folder is no link, so the
  // second call is false.
  EXPECT_TRUE(ItemHasAttributes(IDListFromPath(folder), SFGAO_FOLDER | SFGAO_FILESYSTEM));
  EXPECT_FALSE(ItemHasAttributes(IDListFromPath(folder), SFGAO_FOLDER | SFGAO_LINK));
  // Volumes are file-system ancestors; nothing outside the file system is a file-system item.
  const quint32 volume = ItemAttributes(Child(Computer(), TIdKind::Volume, w.Stick()), all);
  EXPECT_TRUE(volume & SFGAO_FILESYSANCESTOR);
  EXPECT_FALSE(volume & SFGAO_CANRENAME);
  EXPECT_FALSE(ItemAttributes(Computer(), all) & SFGAO_FILESYSTEM);
  // The empty list has no attributes at all.
  EXPECT_EQ(ItemAttributes(QByteArray(), all), 0u);
}

TEST(ShellNamespace, SpecialFolders) {
  TShellWorld w;
  QDir().mkpath(w.Home() + "/Documents");
  // 0 gives the root list; 5 gives Documents under Home, made just above; 16 and 25 both give the
  // Desktop folder.
  EXPECT_EQ(SpecialFolderLocation(0), IdList::Desktop());
  EXPECT_EQ(PathFromIDList(SpecialFolderLocation(5)), w.Home() + "/Documents");
  EXPECT_EQ(PathFromIDList(SpecialFolderLocation(16)), w.Desktop());
  EXPECT_EQ(PathFromIDList(SpecialFolderLocation(25)), w.Desktop());
  // Each of these numbers has no location and gives a null list.
  for (int csidl : {1, 2, 3, 4, 33, 34, 99}) EXPECT_TRUE(SpecialFolderLocation(csidl).isNull()) << csidl;
}

TEST(ShellNamespace, RenamingThroughTheFolder) {
  TShellWorld w;
  w.MakeFile(w.Home() + "/a.txt");
  w.MakeFile(w.Home() + "/taken.txt", 5);
  const auto home = BindFolder(IDListFromPath(w.Home()));
  ASSERT_TRUE(home);
  const TItemId a{TIdKind::File, "a.txt"};
  QString error;
  QByteArray renamed;
  // Each is refused with an error: a name already taken, one with a slash, "..", and the empty
  // name.
  for (const QString& bad : {QStringLiteral("taken.txt"), QStringLiteral("x/y"), QStringLiteral(".."), QString()}) {
    EXPECT_FALSE(home->Rename(a, bad, &renamed, &error)) << bad.toStdString();
    EXPECT_FALSE(error.isEmpty());
  }
  // The refused rename left the taken file's 5 bytes alone.
  EXPECT_EQ(QFileInfo(w.Home() + "/taken.txt").size(), 5);  // never replaced
  ASSERT_TRUE(home->Rename(a, QString::fromUtf8("b ü.txt"), &renamed, &error)) << error.toStdString();
  // On success the new id is one File id made from the new name.
  EXPECT_EQ(renamed, IdList::Make(TIdKind::File, QString::fromUtf8("b ü.txt")));
  EXPECT_TRUE(QFileInfo::exists(w.Home() + QString::fromUtf8("/b ü.txt")));
  // The root's own items keep their names.
  EXPECT_FALSE(DesktopFolder()->Rename({TIdKind::Computer, "Computer"}, "Box", &renamed, &error));
}

// The cases fix the codes: 2 when A sorts before B, 1 when after, 0 when equal, 3 when no answer
// is possible (an empty id, column 7, or no folder). Column 0 sorts by name, column 1 by size.
TEST(ShellNamespace, FolderComparison) {
  TShellWorld w;
  w.MakeFile(w.Home() + "/a9");
  w.MakeFile(w.Home() + "/a10", 1);
  w.MakeFile(w.Home() + "/B");
  QDir().mkpath(w.Home() + "/zeta");
  const auto home = BindFolder(IDListFromPath(w.Home()));
  auto id = [](TIdKind k, const char* n) { return IdList::Make(k, QByteArray(n)); };
  struct Case {
    int Column;
    QByteArray A, B;
    int Code;
  } cases[] = {
      {0, id(TIdKind::File, "a9"), id(TIdKind::File, "a10"), 2},   // natural order
      {0, id(TIdKind::File, "B"), id(TIdKind::File, "a10"), 1},    // without regard to case
      {0, id(TIdKind::File, "a9"), id(TIdKind::File, "a9"), 0},
      {0, id(TIdKind::File, "a9"), id(TIdKind::Folder, "zeta"), 1},  // folders first
      {1, id(TIdKind::File, "a10"), id(TIdKind::File, "a9"), 1},   // 1 byte after 0 bytes
      {1, id(TIdKind::File, "B"), id(TIdKind::File, "a9"), 1},     // same size: by name
      {0, id(TIdKind::File, "a9"), QByteArray(), 3},
      {7, id(TIdKind::File, "a9"), id(TIdKind::File, "B"), 3},
  };
  // "a9" before "a10" is 2; "B" after "a10" is 1, so case is ignored; a file after folder "zeta"
  // is 1.
  for (const Case& c : cases) EXPECT_EQ(CompareIdsCode(home.get(), c.Column, c.A, c.B), c.Code) << c.Column;
  EXPECT_EQ(CompareIdsCode(nullptr, 0, cases[0].A, cases[0].B), 3);
  // The root keeps its own order before everything else.
  const auto root = DesktopFolder();
  // Trash sorts after Computer, so the root's own order is kept, and Network still comes before
  // any folder.
  EXPECT_EQ(CompareIdsCode(root.get(), 0, id(TIdKind::Trash, "Trash"), id(TIdKind::Computer, "Computer")), 1);
  EXPECT_EQ(CompareIdsCode(root.get(), 0, id(TIdKind::Network, "Network"), id(TIdKind::Folder, "A")), 2);
}

TEST(ShellNamespace, MountTableReading) {
  TShellWorld w;
  QFile f(w.MountTable());
  f.open(QIODevice::WriteOnly | QIODevice::Truncate);
  // "\040" stands for a space in the mount point; two lines mount over /mnt/x; "garbage" has too
  // few fields.
  f.write("/dev/sdb1 /media/My\\040Disk vfat rw 0 0\n/dev/sdb2 /mnt/x ext4 rw 0 0\n/dev/sdc1 /mnt/x ext4 rw 0 0\n"
          "garbage\n");
  f.close();
  const QList<TMountEntry> t = ReadMountTable(w.MountTable());
  // The garbage line is dropped and the two mounts on /mnt/x collapse to one, giving two entries.
  ASSERT_EQ(t.size(), 2);
  EXPECT_EQ(t[0].MountPoint, "/media/My Disk");
  // DeviceName is the device path's last part.
  EXPECT_EQ(t[0].DeviceName(), "sdb1");
  EXPECT_EQ(t[1].Device, "/dev/sdc1");  // the later mount over the same point wins
  // A table file that does not exist gives no entries.
  EXPECT_TRUE(ReadMountTable(w.Root() + "/none").isEmpty());
}

TEST(ShellNamespace, OneIconListForEveryItem) {
  TShellWorld w;
  const QString a = w.MakeFile(w.Home() + "/a.jpg"), b = w.MakeFile(w.Home() + "/b.JPG");
  QDir().mkpath(w.Home() + "/folder");
  const int jpeg = SystemIconIndex(IDListFromPath(a));
  EXPECT_GE(jpeg, 0);
  // The extension's case does not matter: a.jpg and b.JPG share one icon index.
  EXPECT_EQ(SystemIconIndex(IDListFromPath(b)), jpeg);
  const int folder = SystemIconIndex(IDListFromPath(w.Home() + "/folder"));
  EXPECT_NE(folder, jpeg);
  // The third argument asks for the open folder's icon, which has its own index.
  EXPECT_NE(SystemIconIndex(IDListFromPath(w.Home() + "/folder"), false, true), folder);  // the open folder
  // Names gives the icon names for an index, one a line; the first for JPEG is "image-jpeg".
  EXPECT_EQ(TShellImageList::Instance().Names(jpeg).split('\n').first(), "image-jpeg");
  // The empty list has no icon, -1.
  EXPECT_EQ(SystemIconIndex(QByteArray()), -1);
  // Links carry the link overlay.
  QFile::link(a, w.Home() + "/link.jpg");
  // A symlink gets the list's link overlay; a plain file gets -1.
  TShellFolderItem link(IdList::LastId(IDListFromPath(w.Home() + "/link.jpg")), IDListFromPath(w.Home() + "/link.jpg"));
  EXPECT_EQ(link.GetOverlayIndex(), TShellImageList::Instance().LinkOverlay());
  TShellFolderItem plain(IdList::LastId(IDListFromPath(a)), IDListFromPath(a));
  EXPECT_EQ(plain.GetOverlayIndex(), -1);
}

// The read-only letter says what the kernel says of writing the file, for
// its owner, for root and for another user, on a disk mounted for writing
// and on one mounted read-only, and for an immutable file: most of them are
// told from the file's mode without asking again.
TEST(Namespace, TheReadOnlyLetterIsWhatTheKernelSaysOfWriting) {
  char folderTemplate[] = "/tmp/zel-readonly-XXXXXX";
  ASSERT_NE(::mkdtemp(folderTemplate), nullptr);
  const QString folder = QString::fromLocal8Bit(folderTemplate);
  // 0755 lets the thread that becomes another user reach the files.
  ASSERT_EQ(::chmod(folderTemplate, 0755), 0);
  // Runs on any exit, including a failed ASSERT, and is destroyed last, after the flag is cleared
  // and the mount undone.
  struct TRemoveAtEnd {
    QString Folder;
    ~TRemoveAtEnd() { QDir(Folder).removeRecursively(); }
  } removeAtEnd{folder};
  constexpr uid_t user = 12345;
  struct TFile {
    const char* name;
    uid_t owner;
    mode_t mode;
  } const files[] = {
      {"mine", user, 0644},     {"mine-read-only", user, 0444}, {"roots", 0, 0644},
      {"roots-open", 0, 0666},  {"roots-read-only", 0, 0444},   {"folder", user, 0755},
  };
  const QString disk = folder + QStringLiteral("/disk");
  ASSERT_TRUE(QDir().mkpath(disk));
  for (const TFile& f : files) {
    const QByteArray path = QFile::encodeName(disk + u'/' + QLatin1String(f.name));
    if (QByteArray(f.name) == "folder") {
      ASSERT_EQ(::mkdir(path.constData(), f.mode), 0);
    } else {
      ASSERT_TRUE(QFile(QString::fromLocal8Bit(path)).open(QIODevice::WriteOnly));
    }
    ASSERT_EQ(::chown(path.constData(), f.owner, f.owner), 0);
    ASSERT_EQ(::chmod(path.constData(), f.mode), 0);
  }
  ASSERT_EQ(::chmod(QFile::encodeName(disk).constData(), 0755), 0);
  // A link to nothing, the user's: never writable.
  const QByteArray dangling = QFile::encodeName(disk + QStringLiteral("/dangling"));
  // lchown changes the link itself, so the dangling link belongs to the user but still cannot be
  // written.
  ASSERT_EQ(::symlink("nowhere", dangling.constData()), 0);
  ASSERT_EQ(::lchown(dangling.constData(), user, user), 0);
  // An immutable file, where the disk and this process allow one.
  const QByteArray fixed = QFile::encodeName(disk + QStringLiteral("/fixed"));
  bool immutable = false;
  {
    // FS_IOC_SETFLAGS works only on disks that keep the flag and for a process allowed to set it;
    // immutable records whether it took.
    const int fd = ::open(fixed.constData(), O_RDONLY | O_CREAT | O_CLOEXEC, 0666);
    ASSERT_GE(fd, 0);
    ::fchmod(fd, 0666);
    int flags = 0;
    if (::ioctl(fd, FS_IOC_GETFLAGS, &flags) == 0) {
      flags |= FS_IMMUTABLE_FL;
      immutable = ::ioctl(fd, FS_IOC_SETFLAGS, &flags) == 0;
    }
    ::close(fd);
  }
  // Clears the immutable flag on exit; declared after removeAtEnd so it runs first, otherwise the
  // file could not be removed.
  struct TMutableAtEnd {
    QByteArray Path;
    ~TMutableAtEnd() {
      const int fd = ::open(Path.constData(), O_RDONLY | O_CLOEXEC);
      int flags = 0;
      if (fd >= 0 && ::ioctl(fd, FS_IOC_GETFLAGS, &flags) == 0) {
        flags &= ~FS_IMMUTABLE_FL;
        ::ioctl(fd, FS_IOC_SETFLAGS, &flags);
      }
      if (fd >= 0) ::close(fd);
    }
  } mutableAtEnd{fixed};
  // The same files seen through a read-only mount, where this process may mount.
  const QString readOnly = folder + QStringLiteral("/read-only");
  ASSERT_TRUE(QDir().mkpath(readOnly));
  const QByteArray roNative = QFile::encodeName(readOnly);
  // A bind mount cannot be read-only when made; it is remounted with MS_RDONLY, and on failure
  // detached again.
  bool mounted = ::mount(QFile::encodeName(disk).constData(), roNative.constData(), nullptr, MS_BIND, nullptr) == 0;
  if (mounted && ::mount(nullptr, roNative.constData(), nullptr, MS_REMOUNT | MS_BIND | MS_RDONLY, nullptr) != 0) {
    ::umount2(roNative.constData(), MNT_DETACH);
    mounted = false;
  }
  // Declared last so it unmounts first, before the flag is cleared and the folder removed.
  struct TUnmountAtEnd {
    QByteArray Path;
    bool Mounted;
    ~TUnmountAtEnd() {
      if (Mounted) ::umount2(Path.constData(), MNT_DETACH);
    }
  } unmountAtEnd{roNative, mounted};

  QStringList paths;
  for (const QString& where : {disk, readOnly}) {
    // The read-only view is checked only when it could be mounted.
    if (where == readOnly && !mounted) continue;
    for (const TFile& f : files) paths << where + u'/' + QLatin1String(f.name);
    paths << where + QStringLiteral("/fixed") << where + QStringLiteral("/dangling");
  }
  // Each path's letter against access(), asked by the calling thread.
  const auto compare = [&](const char* who) {
    QStringList wrong;
    for (const QString& path : paths) {
      TFindData data;
      if (!ReadFindData(path, QString(), &data)) {
        wrong << path + QStringLiteral(": no data");
        continue;
      }
      const bool readOnlyLetter = (data.Attributes & FILE_ATTRIBUTE_READONLY) != 0;
      // access() answers for the calling thread's ids, so the same check serves this process and
      // the switched thread.
      const bool kernelRefuses = ::access(QFile::encodeName(path).constData(), W_OK) != 0;
      if (readOnlyLetter != kernelRefuses)
        wrong << QStringLiteral("%1 for %2: letter %3, kernel %4")
                     .arg(path, QLatin1String(who), readOnlyLetter ? QStringLiteral("R") : QStringLiteral("none"),
                          kernelRefuses ? QStringLiteral("refuses") : QStringLiteral("writes"));
    }
    return wrong;
  };
  EXPECT_EQ(compare("this process"), QStringList());
  // Another user: a thread of its own takes that user's identity (the
  // kernel keeps one per thread; the C library's calls would change all).
  QStringList wrong;
  bool switched = false;
  // Supplementary groups, then the gid, then the uid: once the uid is dropped the thread may no
  // longer change its groups.
  std::thread other([&] {
    switched = ::syscall(SYS_setgroups, 0, nullptr) == 0 && ::syscall(SYS_setresgid, user, user, user) == 0 &&
               ::syscall(SYS_setresuid, user, user, user) == 0;
    if (switched) wrong = compare("the file's owner");
  });
  other.join();
  // Root must manage the switch; other users may not, and then only the first comparison has run.
  if (::getuid() == 0) {
    EXPECT_TRUE(switched) << "no other user could be taken";
  }
  EXPECT_EQ(wrong, QStringList());
  // Reports which optional parts ran, since a missing mount or flag does not fail the test.
  std::printf("read-only mount %s, immutable file %s\n", mounted ? "tried" : "not possible here",
              immutable ? "tried" : "not possible here");
}
