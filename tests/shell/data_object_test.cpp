/*
 * Tests the layer that moves file lists through drags and the clipboard. It covers the packed
 * file-drop block and its parser, the data objects and their OLE-style query, get and enumerate
 * answers, and the clipboard forms other file managers write and read. It also covers id-list
 * arrays, including hostile ones, and drop targets that turn key states into copy, move or link
 * and carry the drop out on a folder. Most checks are round trips: paths go into a data object and
 * come back through ReadFileDropList or ParseShellIdListArray.
 */
#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QDir>
#include <QDragEnterEvent>
#include <QDropEvent>
#include <QFile>
#include <QFileInfo>
#include <QTest>
#include <QUrl>
#include <QWidget>

#include "data_object.h"
#include "file_name.h"
#include "drop_target.h"
#include "errors.h"
#include "file_operation.h"
#include "file_operation_dialog.h"
#include "shell_drop_target.h"
#include "shell_world.h"

namespace {

// Writes v as four little-endian bytes, the layout the headers and effect values are compared
// against. For example, 20 gives 14 00 00 00.
QByteArray U32(quint32 v) {
  QByteArray b;
  for (int i = 0; i < 4; ++i) b.append(char(v >> (8 * i)));
  return b;
}

// Builds a format request whose medium bits and aspect default to the common case, so each check
// can vary just one of them.
TFormatEtc Format(quint16 cf, quint32 tymed = TYMED_HGLOBAL, quint32 aspect = DVASPECT_CONTENT) {
  TFormatEtc f;
  f.cfFormat = cf;
  f.tymed = tymed;
  f.dwAspect = aspect;
  return f;
}

}  // namespace

TEST(DataObjects, FileDropBlock) {
  // No paths: the header and one NUL.
  const QByteArray empty = FileDropBlock({});
  // The block is a 20-byte header of five 32-bit fields, the first of them 20, followed by the
  // single NUL that ends an empty list.
  EXPECT_EQ(empty.size(), 21);
  EXPECT_EQ(empty, U32(20) + U32(0) + U32(0) + U32(0xFFFFFFFF) + U32(0) + QByteArray(1, '\0'));
  const QStringList paths{"/a b/c.jpg", QString::fromUtf8("/tmp/ünï.txt")};
  const QByteArray block = FileDropBlock(paths);
  // Names are written as UTF-8, each ended by a NUL, with one more NUL closing the list: 10 + 1 +
  // 14 + 1 + 1 = 27 bytes.
  EXPECT_EQ(block.mid(20), QByteArray("/a b/c.jpg\0/tmp/\xC3\xBCn\xC3\xAF.txt\0\0", 27));
  EXPECT_EQ(ParseFileDropBlock(block), paths);
  // A wide block from elsewhere, and blocks that are none.
  QByteArray wide = U32(20) + U32(0) + U32(0) + U32(0) + U32(1);
  for (QChar c : QStringLiteral("/x")) wide += char(c.unicode()) + QByteArray(1, '\0');
  // Four zero bytes end the last two-byte name and then the list.
  wide += QByteArray(4, '\0');
  EXPECT_EQ(ParseFileDropBlock(wide), QStringList{"/x"});
  // Each of these must yield an empty list: an empty array, a header one byte short, a name offset
  // of 99 beyond the 24 bytes present, and an offset of 3 inside the header.
  for (const QByteArray& bad : {QByteArray(), QByteArray(19, '\0'), U32(99) + QByteArray(20, '\0'), U32(3) + QByteArray(20, 'x')})
    EXPECT_TRUE(ParseFileDropBlock(bad).isEmpty());
}

TEST(DataObjects, TheDataObjectAnswers) {
  TFileDataObject data({"/one", "/two"});
  TStgMedium medium;
  // Offered: same format and aspect, and a shared medium bit.
  EXPECT_EQ(data.QueryGetData(Format(CF_HDROP)), S_OK);
  // A request matches when its format and aspect are the same and its medium bits include
  // TYMED_HGLOBAL. So HGLOBAL|FILE passes, while FILE alone, aspect 4 and the id-list format,
  // which this object does not offer, all fail.
  EXPECT_EQ(data.QueryGetData(Format(CF_HDROP, TYMED_HGLOBAL | TYMED_FILE)), S_OK);
  EXPECT_EQ(data.QueryGetData(Format(CF_HDROP, TYMED_FILE)), DV_E_FORMATETC);
  EXPECT_EQ(data.QueryGetData(Format(CF_HDROP, TYMED_HGLOBAL, 4)), DV_E_FORMATETC);
  EXPECT_EQ(data.QueryGetData(Format(CF_SHELLIDLIST())), DV_E_FORMATETC);
  ASSERT_EQ(data.GetData(Format(CF_HDROP, TYMED_HGLOBAL | TYMED_ISTREAM), &medium), S_OK);
  EXPECT_EQ(medium.tymed, quint32(TYMED_HGLOBAL | TYMED_ISTREAM));  // the medium type asked for
  // The global memory holds the same block FileDropBlock builds, so the parser reads it back.
  EXPECT_EQ(ParseFileDropBlock(medium.hGlobal), (QStringList{"/one", "/two"}));
  EXPECT_EQ(data.GetData(Format(CF_PREFERREDDROPEFFECT()), &medium), DV_E_FORMATETC);
  EXPECT_EQ(medium.tymed, quint32(TYMED_NULL));  // cleared
  EXPECT_TRUE(medium.hGlobal.isEmpty());
  EXPECT_EQ(data.GetDataHere(Format(CF_HDROP), &medium), E_NOTIMPL);
  TFormatEtc canonical;
  TFormatEtc asked = Format(CF_HDROP);
  asked.ptd = &medium;
  // The format is reported as already canonical, and the returned copy has its target-device
  // pointer cleared even though the request carried one.
  EXPECT_EQ(data.GetCanonicalFormatEtc(asked, &canonical), DATA_S_SAMEFORMATETC);
  EXPECT_EQ(canonical.ptd, nullptr);
  EXPECT_EQ(data.SetData(asked, &medium, true), E_NOTIMPL);
  EXPECT_EQ(data.DAdvise(), OLE_E_ADVISENOTSUPPORTED);
  std::unique_ptr<TEnumFormatEtc> e;
  // Only the get direction can be enumerated; DATADIR_SET is refused.
  EXPECT_EQ(data.EnumFormatEtc(DATADIR_SET, &e), E_NOTIMPL);
  // As Qt data: the file-drop list and a URI list for other programs.
  EXPECT_EQ(data.formats(), (QStringList{MimeTypes::FileDrop, MimeTypes::UriList}));
  EXPECT_EQ(data.urls(), (QList<QUrl>{QUrl::fromLocalFile("/one"), QUrl::fromLocalFile("/two")}));
  EXPECT_EQ(ReadFileDropList(&data), (QStringList{"/one", "/two"}));
}

TEST(DataObjects, TheFormatEnumerator) {
  // TClipboardFiles offers three formats in this order: file drop, preferred drop effect, then the
  // shell id-list array.
  TClipboardFiles data({"/x"}, DROPEFFECT_COPY);
  std::unique_ptr<TEnumFormatEtc> e;
  ASSERT_EQ(data.EnumFormatEtc(DATADIR_GET, &e), S_OK);
  TFormatEtc got[4];
  quint32 fetched = 0;
  EXPECT_EQ(e->Next(2, got, &fetched), S_OK);
  EXPECT_EQ(fetched, 2u);
  EXPECT_EQ(got[0].cfFormat, CF_HDROP);
  EXPECT_EQ(got[1].cfFormat, CF_PREFERREDDROPEFFECT());
  // The clone starts where the original stands, after two formats, so its first Next yields the
  // third even after the original has moved on.
  auto clone = e->Clone();
  // Asking for more than remain gives S_FALSE, with fetched set to the number actually copied.
  EXPECT_EQ(e->Next(2, got, &fetched), S_FALSE);  // one left
  EXPECT_EQ(fetched, 1u);
  EXPECT_EQ(clone->Next(1, got, &fetched), S_OK);
  EXPECT_EQ(got[0].cfFormat, CF_SHELLIDLIST());
  EXPECT_EQ(e->Reset(), S_OK);
  // After Reset, skipping 2 of the 3 succeeds. Skipping 2 more runs past the end and gives
  // S_FALSE, leaving Next nothing to return.
  EXPECT_EQ(e->Skip(2), S_OK);
  EXPECT_EQ(e->Skip(2), S_FALSE);
  EXPECT_EQ(e->Next(1, got, &fetched), S_FALSE);
  EXPECT_EQ(fetched, 0u);
  // Formats are registered by name, so registering an existing name returns its id, and the id
  // maps back to its name.
  EXPECT_EQ(RegisterClipboardFormat("Shell IDList Array"), CF_SHELLIDLIST());
  EXPECT_EQ(ClipboardFormatName(CF_PREFERREDDROPEFFECT()), "Preferred DropEffect");
}

TEST(DataObjects, ClipboardFormsForEveryFileManager) {
  TShellWorld w;
  const QString a = w.MakeFile(w.Home() + "/pics/a b.jpg"), c = w.MakeFile(w.Home() + "/pics/c.jpg");
  struct Case {
    quint32 Effect;
    QByteArray Gnome;
    bool KdeCut;
  } cases[] = {{DROPEFFECT_COPY, "copy", false}, {DROPEFFECT_MOVE, "cut", true}};
  // Each effect is written in every form. The GNOME list starts with "copy" or "cut" and has no
  // trailing newline, the URI list ends each line with CRLF, the KDE cut marker appears only for a
  // move, and the effect is also stored as a 32-bit value.
  for (const Case& k : cases) {
    TClipboardFiles data({a, c}, k.Effect);
    const QByteArray urls = QUrl::fromLocalFile(a).toEncoded() + "\n" + QUrl::fromLocalFile(c).toEncoded();
    EXPECT_EQ(data.data(MimeTypes::GnomeCopiedFiles), k.Gnome + "\n" + urls);
    EXPECT_EQ(data.data(MimeTypes::UriList), QByteArray(urls).replace("\n", "\r\n") + "\r\n");
    EXPECT_EQ(data.hasFormat(MimeTypes::KdeCutSelection), k.KdeCut);
    EXPECT_EQ(data.data(MimeTypes::PreferredDropEffect), U32(k.Effect));
    EXPECT_EQ(PreferredDropEffect(&data), k.Effect);
    EXPECT_EQ(ReadFileDropList(&data), (QStringList{a, c}));
    TShellIDList ids;
    // The id-list array keeps the common folder as its parent, with each file as an entry below
    // it.
    ASSERT_TRUE(ParseShellIdListArray(data.data(MimeTypes::ShellIdListArray), &ids));
    ASSERT_EQ(ids.Count(), 2);
    EXPECT_EQ(ids.FullPath(1), c);
    EXPECT_EQ(PathFromIDList(ids.ParentIDList()), w.Home() + "/pics");
  }
  // What other file managers put there.
  struct Other {
    QString Type;
    QByteArray Data;
    quint32 Effect;
  } others[] = {
      {MimeTypes::GnomeCopiedFiles, "cut\nfile:///x/a%20b", DROPEFFECT_MOVE},
      {MimeTypes::GnomeCopiedFiles, "copy\nfile:///x/a%20b\n", DROPEFFECT_COPY},
      {MimeTypes::UriList, "file:///x/a%20b\r\n", 0},
  };
  // Each form yields the path. The effect comes from the leading "cut" or "copy", or is 0 for a
  // plain URI list. A file drop counts as offered although only the MIME form is present.
  for (const Other& o : others) {
    QMimeData m;
    m.setData(o.Type, o.Data);
    EXPECT_EQ(ReadFileDropList(&m), QStringList{"/x/a b"}) << o.Data.constData();
    EXPECT_EQ(PreferredDropEffect(&m), o.Effect) << o.Data.constData();
    EXPECT_TRUE(OffersFormat(&m, CF_HDROP));
  }
  QMimeData kde;
  kde.setUrls({QUrl::fromLocalFile("/x")});
  kde.setData(MimeTypes::KdeCutSelection, "1");
  // The KDE cut marker on its own turns the effect into a move.
  EXPECT_EQ(PreferredDropEffect(&kde), quint32(DROPEFFECT_MOVE));
  QMimeData web;
  web.setUrls({QUrl("https://example.org/")});
  // Non-file URLs give no paths, so such data does not offer a file drop.
  EXPECT_TRUE(ReadFileDropList(&web).isEmpty());
  EXPECT_FALSE(OffersFormat(&web, CF_HDROP));
}

// A name that is not UTF-8 travels as its bytes through every form, so the
// paste or drop reaches that file and never "bad\uFFFD", another one.
TEST(DataObjects, NamesThatAreNotUtf8CrossTheClipboardAsTheirBytes) {
  // Decode keeps the undecodable 0xFE byte recoverable in the string, so bad is a different name
  // from other, which holds a real replacement character.
  const QString bad = FileName::Decode(QByteArray("/x/bad\xfe.jpg"));
  const QString other = QStringLiteral("/x/bad\uFFFD.jpg");
  TClipboardFiles data({bad}, DROPEFFECT_MOVE);
  // The byte is percent-encoded in the URI forms and written raw in text/plain, so each form
  // encodes back to the original name.
  EXPECT_EQ(data.data(MimeTypes::UriList), "file:///x/bad%FE.jpg\r\n");
  EXPECT_EQ(data.data(MimeTypes::GnomeCopiedFiles), "cut\nfile:///x/bad%FE.jpg");
  EXPECT_EQ(data.data(QStringLiteral("text/plain")), "/x/bad\xfe.jpg");
  EXPECT_EQ(ReadFileDropList(&data), QStringList{bad});
  // Each form is read back on its own in a fresh QMimeData, so no other form can supply the name.
  for (const QString& type : {MimeTypes::UriList, MimeTypes::GnomeCopiedFiles, MimeTypes::FileDrop}) {
    SCOPED_TRACE(type.toStdString());
    QMimeData m;
    m.setData(type, data.data(type));
    const QStringList read = ReadFileDropList(&m);
    EXPECT_EQ(read, QStringList{bad});
    EXPECT_FALSE(read.contains(other));
  }
}

TEST(DataObjects, ShellItemsAsADrag) {
  TShellWorld w;
  const QString a = w.MakeFile(w.Home() + "/d/a.txt");
  TShellIDList items;
  items.SetParentIDList(IDListFromPath(w.Home() + "/d"));
  // The item is named relative to the parent id list set above, so its full path is d/a.txt.
  items.Add(IdList::Make(TIdKind::File, QStringLiteral("a.txt")));
  TShellItemsDataObject data(items);
  EXPECT_EQ(data.formats(), (QStringList{MimeTypes::ShellIdListArray, MimeTypes::FileDrop, MimeTypes::UriList}));
  EXPECT_EQ(ReadFileDropList(&data), QStringList{a});
  // Items without a path (a trashed file) travel as id lists only.
  TShellIDList trashed;
  trashed.SetParentIDList(SpecialFolderLocation(10));
  // The entry points inside the trash's files folder but has no ordinary path, so FileDrop and
  // UriList are left out for it.
  trashed.Add(IdList::Make(TIdKind::TrashEntry, w.Trash() + "/files/x"));
  TShellItemsDataObject only(trashed);
  EXPECT_EQ(only.formats(), QStringList{MimeTypes::ShellIdListArray});
  EXPECT_TRUE(ReadFileDropList(&only).isEmpty());
  // The drag wrapper reads both; without data it refuses.
  TShellDragObject drag(&data);
  // The drag wrapper reads the file-drop strings and the id list from the same data, and both lead
  // to a.
  EXPECT_EQ(drag.Strings(), QStringList{a});
  EXPECT_EQ(drag.IDList().FullPath(0), a);
  // A null data pointer makes the constructor throw EZelError with exactly this message, so FAIL
  // is reached only if it returns.
  try {
    TShellDragObject none(nullptr);
    FAIL();
  } catch (const EZelError& e) {
    EXPECT_EQ(e.Message(), "Invalid Paramater.");
  }
}

// Any program can offer a drag. Id-list arrays that are not what this
// program writes are refused, cheaply: before, 256 KB with every offset at 4
// made each of 65 535 entries a copy of the rest of the payload (over 6 GB).
TEST(DataObjects, HostileIdListArraysAreRefusedWithoutCostingTheirSizePerEntry) {
  TShellIDList items;
  items.SetParentIDList(IdList::Desktop());
  items.Add(IdList::Make(TIdKind::File, QStringLiteral("a.txt")));
  items.Add(IdList::Make(TIdKind::File, QStringLiteral("b.txt")));
  const QByteArray good = ShellIdListArray(items);
  const auto u32 = [](QByteArray& b, qsizetype at, quint32 v) {
    for (int i = 0; i < 4; ++i) b[at + i] = char((v >> (8 * i)) & 0xFF);
  };
  QByteArray allAtFour(256 * 1024, '\0');
  // A count of 65534 means 65535 offsets, one for the parent plus one per item. That fills every
  // 32-bit word after the count: 4 + 65535 × 4 = 262144.
  u32(allAtFour, 0, quint32(allAtFour.size() / 4 - 2));
  // Every offset points at byte 4. A parser that copied from each offset to the end would copy
  // nearly the whole payload once per entry.
  for (qsizetype at = 4; at + 4 <= allAtFour.size(); at += 4) u32(allAtFour, at, 4);
  allAtFour.append(2, '\0');  // read from 4 on, the table is one long well-formed list
  QByteArray overlapping = good;
  u32(overlapping, 12, 12);  // the second item's list is the first one again
  QByteArray backwards = good;
  u32(backwards, 8, 4);      // into the table
  QByteArray tooMany = good;
  // The count claims far more offsets than the block holds.
  u32(tooMany, 0, 0xFFFFFFFF);
  // One byte over kMaxDragPayload with a valid array at its start, so only the size can cause the
  // refusal.
  QByteArray huge(kMaxDragPayload + 1, '\0');
  huge.replace(0, good.size(), good);
  struct Case {
    const char* name;
    QByteArray block;
    bool ok;
  } cases[] = {
      {"as written", good, true},         {"every offset at 4", allAtFour, false},
      {"overlapping", overlapping, false}, {"into the table", backwards, false},
      {"count beyond the size", tooMany, false}, {"beyond the limit", huge, false},
      {"empty", QByteArray(), false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    TShellIDList parsed;
    EXPECT_EQ(ParseShellIdListArray(c.block, &parsed), c.ok);
    if (c.ok) {
      EXPECT_EQ(parsed.Count(), 2);
    }
  }
  // Dropped as data, it falls back to the files the data offers.
  QMimeData data;
  // Only the hostile array is offered, with no file-drop form beside it.
  data.setData(MimeTypes::ShellIdListArray, allAtFour);
  TShellDragObject drag(&data);
  // A count of 0 shows the array was refused as a whole rather than partly parsed, and that the
  // wrapper does not throw.
  EXPECT_EQ(drag.IDList().Count(), 0);
}

TEST(DropTarget, EffectsFromTheKeys) {
  struct Case {
    quint32 Keys;
    quint32 Effect;
  } cases[] = {
      {MK_LBUTTON, DROPEFFECT_MOVE},
      {MK_LBUTTON | MK_SHIFT, DROPEFFECT_MOVE},
      {MK_LBUTTON | MK_CONTROL, DROPEFFECT_COPY},
      {MK_LBUTTON | MK_CONTROL | MK_SHIFT, DROPEFFECT_LINK},
      {MK_RBUTTON | MK_CONTROL, DROPEFFECT_COPY},
  };
  // A plain left drag moves, Shift alone still moves, Control copies, and Control with Shift
  // links. The right button follows the same key rules.
  for (const Case& c : cases) EXPECT_EQ(TDropTarget::EffectFromKeyState(c.Keys), c.Effect) << c.Keys;
  // With false and the button held, the drag goes on. With true it is cancelled while the button
  // is still held, and it drops once no button is down.
  EXPECT_EQ(TDropSource::QueryContinueDrag(false, MK_LBUTTON), S_OK);
  EXPECT_EQ(TDropSource::QueryContinueDrag(true, MK_LBUTTON), DRAGDROP_S_CANCEL);
  EXPECT_EQ(TDropSource::QueryContinueDrag(true, 0), DRAGDROP_S_DROP);
  EXPECT_EQ(TDropSource::GiveFeedback(DROPEFFECT_COPY), DRAGDROP_S_USEDEFAULTCURSORS);
}

TEST(DropTarget, HandlersAndTheWidgetsEvents) {
  TDropTarget target({FormatEtcOf(CF_HDROP)});
  QStringList seen;
  // The enter handler leaves effect as the key state set it. The over handler may lower it to none
  // to refuse a point.
  target.OnDragEnter = [&](const QMimeData*, quint32, quint32& effect, const QPoint&) { seen << "enter"; };
  target.OnDragOver = [&](const QMimeData*, quint32, quint32& effect, const QPoint& pt) {
    seen << QStringLiteral("over %1").arg(pt.x());
    if (pt.x() > 50) effect = DROPEFFECT_NONE;  // a handler may refuse a place
  };
  target.OnDrop = [&](const QMimeData* data, quint32, quint32& effect, const QPoint&) {
    seen << "drop " + ReadFileDropList(data).join(',');
  };
  TFileDataObject files({"/f"});
  QMimeData text;
  text.setText("no files");
  quint32 effect = DROPEFFECT_COPY;
  // Data without an accepted format: no effect, no handler.
  EXPECT_EQ(target.DragEnter(&text, MK_LBUTTON, {}, &effect), S_OK);
  EXPECT_EQ(effect, quint32(DROPEFFECT_NONE));
  EXPECT_EQ(target.Drop(&text, MK_LBUTTON, {}, &effect), S_OK);
  EXPECT_TRUE(seen.isEmpty());
  // Control and Shift link even though the source allows only copy.
  EXPECT_EQ(target.DragEnter(&files, MK_LBUTTON | MK_CONTROL | MK_SHIFT, {}, &effect), S_OK);
  EXPECT_EQ(effect, quint32(DROPEFFECT_LINK));
  // A null effect pointer is rejected with E_INVALIDARG, and no handler runs.
  EXPECT_EQ(target.DragEnter(&files, MK_LBUTTON, {}, nullptr), E_INVALIDARG);
  // Through the widget's own drag events.
  QWidget widget;
  // Register turns on acceptDrops and routes the widget's drag events to the handlers. Revoke
  // turns it off again.
  target.Register(&widget);
  EXPECT_TRUE(widget.acceptDrops());
  // Qt's Control modifier maps to the Control key bit, which gives a copy.
  QDragEnterEvent enter(QPoint(10, 10), Qt::CopyAction, &files, Qt::LeftButton, Qt::ControlModifier);
  QCoreApplication::sendEvent(&widget, &enter);
  EXPECT_TRUE(enter.isAccepted());
  EXPECT_EQ(enter.dropAction(), Qt::CopyAction);
  // The over handler refuses x 80, so the move event is left unaccepted.
  QDragMoveEvent away(QPoint(80, 10), Qt::CopyAction, &files, Qt::LeftButton, Qt::NoModifier);
  QCoreApplication::sendEvent(&widget, &away);
  EXPECT_FALSE(away.isAccepted());
  // With no modifier the drop resolves to a move, which is among the offered actions.
  QDropEvent drop(QPointF(20, 20), Qt::CopyAction | Qt::MoveAction, &files, Qt::LeftButton, Qt::NoModifier);
  QCoreApplication::sendEvent(&widget, &drop);
  EXPECT_TRUE(drop.isAccepted());
  EXPECT_EQ(drop.dropAction(), Qt::MoveAction);
  // Enter appears twice, once from the direct call with link keys and once from the widget event;
  // the text data and the null-pointer call ran no handler.
  EXPECT_EQ(seen, (QStringList{"enter", "enter", "over 80", "drop /f"}));
  EXPECT_EQ(target.Data(), nullptr);  // forgotten after the drop
  target.Revoke();
  EXPECT_FALSE(widget.acceptDrops());
}

TEST(DropTarget, ShellFoldersTakeDroppedFiles) {
  TShellWorld w;
  // Scripted questions stand in for the dialogs a file operation might open. They are removed at
  // the end so later tests are unaffected.
  InstallFileOperationQuestions(std::make_unique<TScriptedFileQuestions>());
  const QString from = w.Home() + "/from", to = w.Home() + "/to";
  const QString a = w.MakeFile(from + "/a.txt", 3), b = w.MakeFile(from + "/b.txt", 4);
  QDir().mkpath(to);
  struct Case {
    quint32 Keys, Allowed;
    bool Same;
    quint32 Effect;
  } cases[] = {
      {0, 7, true, DROPEFFECT_MOVE},          {0, 7, false, DROPEFFECT_COPY},
      {MK_CONTROL, 7, true, DROPEFFECT_COPY}, {MK_SHIFT, 7, false, DROPEFFECT_MOVE},
      {MK_CONTROL | MK_SHIFT, 7, true, DROPEFFECT_LINK}, {MK_ALT, 7, true, DROPEFFECT_LINK},
      {0, DROPEFFECT_COPY, true, DROPEFFECT_COPY},        {MK_SHIFT, DROPEFFECT_COPY, true, DROPEFFECT_NONE},
  };
  // 7 allows copy, move and link. Without keys the effect is a move when Same is set and a copy
  // otherwise. Control forces a copy, Shift a move, and Control with Shift or Alt a link. Asking
  // for a move the source does not allow gives none.
  for (const Case& c : cases)
    EXPECT_EQ(TShellFolderDropTarget::Effect(c.Keys, c.Allowed, c.Same), c.Effect) << c.Keys << " " << c.Allowed;
  auto target = FolderDropTarget(IDListFromPath(to));
  ASSERT_TRUE(target);
  TFileDataObject files({a, b});
  quint32 effect = 7;
  // Control over a folder copies. The drop then copies a.txt with its 3 bytes and leaves the
  // source in place.
  EXPECT_EQ(target->DragEnter(&files, MK_LBUTTON | MK_CONTROL, {}, &effect), S_OK);
  EXPECT_EQ(effect, quint32(DROPEFFECT_COPY));
  effect = 7;
  EXPECT_EQ(target->Drop(&files, MK_LBUTTON | MK_CONTROL, {}, &effect), S_OK);
  EXPECT_EQ(effect, quint32(DROPEFFECT_COPY));
  EXPECT_EQ(QFileInfo(to + "/a.txt").size(), 3);
  EXPECT_TRUE(QFileInfo::exists(a));
  // A link, named beside the copy that is already there.
  effect = 7;
  // Both names already exist in to, so the links get " (copy)" before the extension.
  EXPECT_EQ(target->Drop(&files, MK_LBUTTON | MK_CONTROL | MK_SHIFT, {}, &effect), S_OK);
  EXPECT_EQ(effect, quint32(DROPEFFECT_LINK));
  // Made off the interface thread.
  EXPECT_TRUE(QTest::qWaitFor([&] { return QFileInfo(to + "/b (copy).txt").isSymLink(); }, 10000));
  EXPECT_EQ(QFileInfo(to + "/a (copy).txt").symLinkTarget(), a);
  // Moving items onto their own folder does nothing.
  auto own = FolderDropTarget(IDListFromPath(from));
  effect = 7;
  // The files already lie in from, so a plain drag there, which would be a move, is answered with
  // none.
  EXPECT_EQ(own->DragEnter(&files, MK_LBUTTON, {}, &effect), S_OK);
  EXPECT_EQ(effect, quint32(DROPEFFECT_NONE));
  // Into the trash: moved there.
  auto trash = FolderDropTarget(SpecialFolderLocation(10));
  ASSERT_TRUE(trash);
  effect = 7;
  // A plain drop on the trash moves the files, so a disappears and reappears under the trash's
  // files folder.
  EXPECT_EQ(trash->Drop(&files, MK_LBUTTON, {}, &effect), S_OK);
  EXPECT_EQ(effect, quint32(DROPEFFECT_MOVE));
  EXPECT_FALSE(QFileInfo::exists(a));
  EXPECT_TRUE(QFileInfo::exists(w.Trash() + "/files/a.txt"));
  // No drop target: Computer, a file, nothing.
  EXPECT_FALSE(FolderDropTarget(SpecialFolderLocation(17)));
  EXPECT_FALSE(FolderDropTarget(IDListFromPath(to + "/a.txt")));
  // An empty id list gives no target either.
  EXPECT_FALSE(FolderDropTarget(QByteArray()));
  InstallFileOperationQuestions(nullptr);
}
