#pragma once

#include <memory>

#include <QList>
#include <QMimeData>
#include <QString>
#include <QStringList>

#include "shell_items.h"

// Drag-and-drop and clipboard data: the program's clipboard formats, the
// data objects that offer them (as QMimeData, rendered when asked), reading
// a file list from any data, and the interchange forms other file managers use.

using HRESULT = qint32;
constexpr HRESULT S_OK = 0;
constexpr HRESULT S_FALSE = 1;
constexpr HRESULT E_NOTIMPL = HRESULT(0x80004001);
constexpr HRESULT E_UNEXPECTED = HRESULT(0x8000FFFF);
constexpr HRESULT E_INVALIDARG = HRESULT(0x80070057);
constexpr HRESULT DV_E_FORMATETC = HRESULT(0x80040064);
constexpr HRESULT OLE_E_ADVISENOTSUPPORTED = HRESULT(0x80040003);
constexpr HRESULT DATA_S_SAMEFORMATETC = HRESULT(0x00040130);
constexpr HRESULT STG_E_MEDIUMFULL = HRESULT(0x80030070);
constexpr HRESULT DRAGDROP_S_DROP = HRESULT(0x00040100);
constexpr HRESULT DRAGDROP_S_CANCEL = HRESULT(0x00040101);
constexpr HRESULT DRAGDROP_S_USEDEFAULTCURSORS = HRESULT(0x00040102);

enum : quint32 {
  DVASPECT_CONTENT = 1,
  TYMED_NULL = 0,
  TYMED_HGLOBAL = 1,
  TYMED_FILE = 2,
  TYMED_ISTREAM = 4,
  DATADIR_GET = 1,
  DATADIR_SET = 2,
};

enum : quint32 {
  DROPEFFECT_NONE = 0,
  DROPEFFECT_COPY = 1,
  DROPEFFECT_MOVE = 2,
  DROPEFFECT_LINK = 4,
};

// Key state of a drag: buttons and modifier keys.
enum : quint32 {
  MK_LBUTTON = 0x1,
  MK_RBUTTON = 0x2,
  MK_SHIFT = 0x4,
  MK_CONTROL = 0x8,
  MK_MBUTTON = 0x10,
  MK_ALT = 0x20,
};

// The file-drop list, a predefined format.
constexpr quint16 CF_HDROP = 15;

// Registers a format by name (from 0xC000 on; the same name always gives
// the same number) and its name back.
quint16 RegisterClipboardFormat(const QString& name);
QString ClipboardFormatName(quint16 format);
// "Shell IDList Array" and "Preferred DropEffect".
quint16 CF_SHELLIDLIST();
quint16 CF_PREFERREDDROPEFFECT();
// The MIME type a format travels as; empty for one without.
QString FormatMimeType(quint16 format);

// The MIME types of the program and of the other file managers.
namespace MimeTypes {
inline const QString FileDrop = QStringLiteral("application/x-zel32-file-drop");
inline const QString ShellIdListArray = QStringLiteral("application/x-zel32-shell-idlist-array");
inline const QString PreferredDropEffect = QStringLiteral("application/x-zel32-preferred-dropeffect");
inline const QString UriList = QStringLiteral("text/uri-list");
inline const QString GnomeCopiedFiles = QStringLiteral("x-special/gnome-copied-files");
inline const QString KdeCutSelection = QStringLiteral("application/x-kde-cutselection");
}  // namespace MimeTypes

// A format description (20 bytes on the other platform).
struct TFormatEtc {
  quint16 cfFormat = 0;
  void* ptd = nullptr;
  quint32 dwAspect = DVASPECT_CONTENT;
  qint32 lindex = -1;
  quint32 tymed = TYMED_HGLOBAL;
};
// A format in global memory, content aspect, index -1.
TFormatEtc FormatEtcOf(quint16 format);

struct TStgMedium {
  quint32 tymed = TYMED_NULL;
  QByteArray hGlobal;
};

class TDataObject;

// Steps through the formats of a data object.
class TEnumFormatEtc {
public:
  TEnumFormatEtc(const QList<TFormatEtc>& formats, int position = 0) : FFormats(formats), FPosition(position) {}
  // Copies up to count descriptions; S_FALSE when fewer than asked were left.
  HRESULT Next(quint32 count, TFormatEtc* out, quint32* fetched);
  HRESULT Skip(quint32 count);
  HRESULT Reset();
  std::unique_ptr<TEnumFormatEtc> Clone() const;

private:
  QList<TFormatEtc> FFormats;
  int FPosition;
};

// A data object offering a fixed list of formats; derived classes render them.
class TDataObject : public QMimeData {
  Q_OBJECT
public:
  explicit TDataObject(const QList<TFormatEtc>& formats);

  HRESULT GetData(const TFormatEtc& format, TStgMedium* medium) const;
  HRESULT GetDataHere(const TFormatEtc& format, TStgMedium* medium) const;
  HRESULT QueryGetData(const TFormatEtc& format) const;
  HRESULT GetCanonicalFormatEtc(const TFormatEtc& in, TFormatEtc* out) const;
  HRESULT SetData(const TFormatEtc& format, TStgMedium* medium, bool release);
  HRESULT EnumFormatEtc(quint32 direction, std::unique_ptr<TEnumFormatEtc>* enumerator) const;
  HRESULT DAdvise() const { return OLE_E_ADVISENOTSUPPORTED; }
  HRESULT DUnadvise() const { return OLE_E_ADVISENOTSUPPORTED; }
  HRESULT EnumDAdvise() const { return OLE_E_ADVISENOTSUPPORTED; }
  const QList<TFormatEtc>& Formats() const { return FFormats; }

  // QMimeData: the MIME types of the formats, rendered when asked.
  QStringList formats() const override;
  bool hasFormat(const QString& mimeType) const override;

protected:
  // Renders format into medium; allocate: the object makes the medium's memory.
  virtual HRESULT RenderData(const TFormatEtc& format, TStgMedium* medium, bool allocate) const = 0;
  // Further MIME types offered for other programs (text/uri-list and the like).
  virtual QStringList ExtraMimeTypes() const { return {}; }
  virtual QByteArray RenderExtra(const QString& mimeType) const { return {}; }
  QVariant retrieveData(const QString& mimeType, QMetaType type) const override;

private:
  int Offered(const TFormatEtc& format) const;
  QList<TFormatEtc> FFormats;
};

// The file-drop list of a set of full paths.
class TFileDataObject : public TDataObject {
  Q_OBJECT
public:
  explicit TFileDataObject(const QStringList& paths);
  const QStringList& Paths() const { return FPaths; }

protected:
  TFileDataObject(const QStringList& paths, const QList<TFormatEtc>& formats);
  HRESULT RenderData(const TFormatEtc& format, TStgMedium* medium, bool allocate) const override;
  QStringList ExtraMimeTypes() const override;
  QByteArray RenderExtra(const QString& mimeType) const override;

private:
  QStringList FPaths;
};

// Files on the clipboard: the file-drop list and the preferred effect (1
// copy, 2 move), plus the forms other file managers read (URI list, the
// GNOME and KDE copy and cut markers) and the items' id lists.
class TClipboardFiles : public TFileDataObject {
  Q_OBJECT
public:
  TClipboardFiles(const QStringList& paths, quint32 effect);

protected:
  HRESULT RenderData(const TFormatEtc& format, TStgMedium* medium, bool allocate) const override;
  QStringList ExtraMimeTypes() const override;
  QByteArray RenderExtra(const QString& mimeType) const override;

private:
  quint32 FEffect;
};

// Shell items as a drag offers them: their id lists and, where they have
// paths, the file-drop list.
class TShellItemsDataObject : public TFileDataObject {
  Q_OBJECT
public:
  explicit TShellItemsDataObject(const TShellIDList& items);

protected:
  HRESULT RenderData(const TFormatEtc& format, TStgMedium* medium, bool allocate) const override;

private:
  QByteArray FArray;
};

// Drag and clipboard payloads larger than this are refused unread: no real
// list of files comes near it, and every program on the desktop can offer one.
constexpr qsizetype kMaxDragPayload = 64 * 1024 * 1024;

// The file-drop list block: a 20-byte header (offset of the names 20, point
// 0,0, non-client flag -1, wide-characters flag 0), each path and a NUL,
// then one more NUL.
QByteArray FileDropBlock(const QStringList& paths);
// The paths of a file-drop block; empty for a block that is not one.
QStringList ParseFileDropBlock(const QByteArray& block);
// The "Shell IDList Array": the number of items, offsets of the parent list
// and of each item's relative list (32-bit little-endian), then the lists.
QByteArray ShellIdListArray(const TShellIDList& items);
// False (items unchanged or cleared) for anything else: lists must follow
// the table in order without overlapping, within kMaxDragPayload; an
// allocation that fails is a refusal too, never an abort.
bool ParseShellIdListArray(const QByteArray& block, TShellIDList* items);

// Reads the file list any data offers: the program's file-drop list, a URI
// list of local files, or GNOME's copied files. Empty when there is none.
QStringList ReadFileDropList(const QMimeData* data);
// Whether data offers a format (the file-drop list also as a URI list of
// local files or GNOME's copied files).
bool OffersFormat(const QMimeData* data, quint16 format);
// The preferred effect of clipboard data: the program's value, else GNOME's
// "cut" or KDE's cut marker (2), GNOME's "copy" (1); 0 when none says.
quint32 PreferredDropEffect(const QMimeData* data);
