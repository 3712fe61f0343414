/*
 * Models clipboard and drag data as numbered formats, and maps those numbers to MIME types so the
 * same objects answer QMimeData-style queries. Format numbers come from a process-wide name table
 * guarded by a mutex. TDataObject checks each request against its offered TFormatEtc list and
 * leaves rendering to RenderData in subclasses. TFileDataObject renders a file-drop block, and
 * TClipboardFiles adds a preferred drop effect, a shell id list array and desktop cut/copy
 * markers. TShellItemsDataObject serves a precomputed id list array. Free functions build and
 * parse these binary blocks, and read file lists and drop effects from any QMimeData, rejecting
 * payloads above kMaxDragPayload.
 */
#include "data_object.h"

#include <new>

#include <QFileInfo>
#include <QHash>
#include <QMutex>
#include <QMutexLocker>
#include <QUrl>

#include "file_name.h"

namespace {

// The table can be filled from any thread, so every read and write of FormatNames holds this lock.
QMutex gFormatsLock;
QStringList& FormatNames() {
  static QStringList names;
  return names;
}

// Writes little-endian, low byte first: 20 becomes the bytes 14 00 00 00.
void PutU32(QByteArray& b, quint32 v) {
  for (int i = 0; i < 4; ++i) b.append(char((v >> (8 * i)) & 0xFF));
}

bool GetU32(const QByteArray& b, qsizetype at, quint32* v) {
  // Rejects any read that would run past the end, and leaves *v untouched when it does.
  if (at < 0 || at + 4 > b.size()) return false;
  *v = quint32(quint8(b[at])) | quint32(quint8(b[at + 1])) << 8 | quint32(quint8(b[at + 2])) << 16 |
       quint32(quint8(b[at + 3])) << 24;
  return true;
}

// URLs carry a path's bytes percent-encoded: QUrl would turn a name that is
// not UTF-8 into another file's name on the way.
QByteArray UriList(const QStringList& paths) {
  QByteArray out;
  for (const QString& p : paths) {
    const QByteArray url = FileName::FileUrl(p);
    // Paths that FileUrl cannot express are dropped. Each line ends in CRLF, as text/uri-list
    // requires.
    if (!url.isEmpty()) out += url + "\r\n";
  }
  return out;
}

QStringList LocalFiles(const QList<QByteArray>& encodedUrls) {
  QStringList files;
  for (const QByteArray& u : encodedUrls) {
    const QString path = FileName::PathOfFileUrl(u);
    if (!path.isEmpty()) files.append(path);
  }
  return files;
}

// The lines of a text/uri-list ("#" starts a comment).
QList<QByteArray> UriLines(const QMimeData* data) {
  QList<QByteArray> lines;
  // trimmed() also strips the CR of each CRLF line ending.
  if (!data || !data->hasFormat(MimeTypes::UriList)) return lines;
  for (const QByteArray& line : data->data(MimeTypes::UriList).split('\n')) {
    const QByteArray l = line.trimmed();
    if (!l.isEmpty() && !l.startsWith('#')) lines.append(l);
  }
  return lines;
}

// The id lists of paths: relative to their common folder, or absolute
// (relative to the root) when they lie in different folders.
TShellIDList IdListsOfPaths(const QStringList& paths) {
  TShellIDList items;
  QString folder;
  // With /a/x and /a/y the parent is /a and each item is the last id only. With /a/x and /b/y the
  // parent is the desktop and each item is a full list. No paths gives the desktop and no items.
  bool common = !paths.isEmpty();
  for (const QString& p : paths) {
    const QString f = QFileInfo(p).absolutePath();
    if (folder.isNull()) folder = f;
    common = common && f == folder;
  }
  // If the common folder has no id list, the parent falls back to the desktop and the items stay
  // absolute.
  const QByteArray parent = common ? IDListFromPath(folder) : QByteArray();
  items.SetParentIDList(parent.isNull() ? IdList::Desktop() : parent);
  for (const QString& p : paths) {
    const QByteArray list = IDListFromPath(p);
    // A path without an id list is left out, so there can be fewer items than paths.
    if (list.isNull()) continue;
    items.Add(parent.isNull() ? list : IdList::LastId(list));
  }
  return items;
}

}  // namespace

quint16 RegisterClipboardFormat(const QString& name) {
  QMutexLocker lock(&gFormatsLock);
  qsizetype at = FormatNames().indexOf(name);
  // A name already in the table keeps its number. New names get 0xC000 plus their index: the first
  // name is 0xC000, the second 0xC001.
  if (at < 0) {
    FormatNames().append(name);
    at = FormatNames().size() - 1;
  }
  return quint16(0xC000 + at);
}

QString ClipboardFormatName(quint16 format) {
  if (format == CF_HDROP) return QStringLiteral("CF_HDROP");
  QMutexLocker lock(&gFormatsLock);
  // Numbers below 0xC000 give a negative index, and unknown numbers fall outside the table, so
  // both return a null string.
  const int at = int(format) - 0xC000;
  return at >= 0 && at < FormatNames().size() ? FormatNames()[at] : QString();
}

quint16 CF_SHELLIDLIST() {
  // The static registers the name on first use only. Its number therefore depends on which format
  // any code in the process registers first.
  static const quint16 format = RegisterClipboardFormat(QStringLiteral("Shell IDList Array"));
  return format;
}

quint16 CF_PREFERREDDROPEFFECT() {
  static const quint16 format = RegisterClipboardFormat(QStringLiteral("Preferred DropEffect"));
  return format;
}

QString FormatMimeType(quint16 format) {
  if (format == CF_HDROP) return MimeTypes::FileDrop;
  if (format == CF_SHELLIDLIST()) return MimeTypes::ShellIdListArray;
  if (format == CF_PREFERREDDROPEFFECT()) return MimeTypes::PreferredDropEffect;
  // Only these three formats have a MIME type. Any other number maps to an empty string, which
  // formats() and OffersFormat treat as not offered.
  return {};
}

TFormatEtc FormatEtcOf(quint16 format) {
  TFormatEtc f;
  f.cfFormat = format;
  return f;
}

// ---------------------------------------------------------------------------

HRESULT TEnumFormatEtc::Next(quint32 count, TFormatEtc* out, quint32* fetched) {
  // With 3 formats, position 2 and count 2, one entry is copied, *fetched becomes 1 and the result
  // is S_FALSE.
  quint32 n = 0;
  while (n < count && FPosition < FFormats.size()) out[n++] = FFormats[FPosition++];
  if (fetched) *fetched = n;
  return n == count ? S_OK : S_FALSE;
}

HRESULT TEnumFormatEtc::Skip(quint32 count) {
  const qint64 left = FFormats.size() - FPosition;
  // Skipping past the end leaves the position at the end rather than beyond it.
  if (qint64(count) > left) {
    FPosition = int(FFormats.size());
    return S_FALSE;
  }
  FPosition += int(count);
  return S_OK;
}

HRESULT TEnumFormatEtc::Reset() {
  FPosition = 0;
  return S_OK;
}

std::unique_ptr<TEnumFormatEtc> TEnumFormatEtc::Clone() const {
  // The clone keeps the current position, not the start.
  return std::make_unique<TEnumFormatEtc>(FFormats, FPosition);
}

// ---------------------------------------------------------------------------

TDataObject::TDataObject(const QList<TFormatEtc>& formats) : FFormats(formats) {}

int TDataObject::Offered(const TFormatEtc& format) const {
  for (int i = 0; i < FFormats.size(); ++i) {
    const TFormatEtc& f = FFormats[i];
    // The format number and aspect must match exactly, while the storage kinds need only share one
    // bit. The first match wins.
    if (f.cfFormat == format.cfFormat && f.dwAspect == format.dwAspect && (f.tymed & format.tymed)) return i;
  }
  return -1;
}

HRESULT TDataObject::QueryGetData(const TFormatEtc& format) const {
  return Offered(format) >= 0 ? S_OK : DV_E_FORMATETC;
}

HRESULT TDataObject::GetData(const TFormatEtc& format, TStgMedium* medium) const {
  // The medium is cleared before anything can fail, so a rejected request leaves no stale data.
  // Exceptions from subclasses become E_UNEXPECTED.
  try {
    *medium = TStgMedium();
    if (Offered(format) < 0) return DV_E_FORMATETC;
    return RenderData(format, medium, true);
  } catch (...) {
    return E_UNEXPECTED;
  }
}

HRESULT TDataObject::GetDataHere(const TFormatEtc& format, TStgMedium* medium) const {
  try {
    // Here the caller supplies the storage, so the medium is not cleared. allocate=false tells
    // RenderData not to replace it.
    if (Offered(format) < 0) return DV_E_FORMATETC;
    return RenderData(format, medium, false);
  } catch (...) {
    return E_UNEXPECTED;
  }
}

HRESULT TDataObject::GetCanonicalFormatEtc(const TFormatEtc& in, TFormatEtc* out) const {
  *out = in;
  // The target device is dropped, so every request is reported as already canonical.
  out->ptd = nullptr;
  return DATA_S_SAMEFORMATETC;
}

HRESULT TDataObject::SetData(const TFormatEtc&, TStgMedium*, bool) { return E_NOTIMPL; }

HRESULT TDataObject::EnumFormatEtc(quint32 direction, std::unique_ptr<TEnumFormatEtc>* enumerator) const {
  // The new enumerator starts at position 0 over a copy of the offered list.
  if (direction != DATADIR_GET) return E_NOTIMPL;
  *enumerator = std::make_unique<TEnumFormatEtc>(FFormats);
  return S_OK;
}

QStringList TDataObject::formats() const {
  QStringList types;
  for (const TFormatEtc& f : FFormats) {
    const QString type = FormatMimeType(f.cfFormat);
    // The MIME list has no duplicates. It follows the offered order, and the extra types from
    // subclasses come last.
    if (!type.isEmpty() && !types.contains(type)) types.append(type);
  }
  for (const QString& t : ExtraMimeTypes())
    if (!types.contains(t)) types.append(t);
  return types;
}

bool TDataObject::hasFormat(const QString& mimeType) const { return formats().contains(mimeType); }

QVariant TDataObject::retrieveData(const QString& mimeType, QMetaType) const {
  for (const TFormatEtc& f : FFormats) {
    // Only the first offered format with this MIME type is tried. If it fails to render, the
    // result is empty and neither later formats nor the extras are consulted.
    if (FormatMimeType(f.cfFormat) != mimeType) continue;
    TStgMedium medium;
    if (GetData(f, &medium) == S_OK) return medium.hGlobal;
    return {};
  }
  if (ExtraMimeTypes().contains(mimeType)) return RenderExtra(mimeType);
  return {};
}

// ---------------------------------------------------------------------------

TFileDataObject::TFileDataObject(const QStringList& paths) : TFileDataObject(paths, {FormatEtcOf(CF_HDROP)}) {}

TFileDataObject::TFileDataObject(const QStringList& paths, const QList<TFormatEtc>& formats)
    : TDataObject(formats), FPaths(paths) {}

HRESULT TFileDataObject::RenderData(const TFormatEtc& format, TStgMedium* medium, bool allocate) const {
  // This class renders only into storage it allocates, and only CF_HDROP. Running out of memory is
  // reported as STG_E_MEDIUMFULL instead of an exception.
  if (!allocate) return E_NOTIMPL;
  if (format.cfFormat != CF_HDROP) return DV_E_FORMATETC;
  try {
    medium->hGlobal = FileDropBlock(FPaths);
  } catch (const std::bad_alloc&) {
    return STG_E_MEDIUMFULL;
  }
  medium->tymed = format.tymed;
  return S_OK;
}

QStringList TFileDataObject::ExtraMimeTypes() const {
  // text/uri-list is advertised only when there is at least one path.
  return FPaths.isEmpty() ? QStringList() : QStringList{MimeTypes::UriList};
}

QByteArray TFileDataObject::RenderExtra(const QString& mimeType) const {
  return mimeType == MimeTypes::UriList ? UriList(FPaths) : QByteArray();
}

// ---------------------------------------------------------------------------

TClipboardFiles::TClipboardFiles(const QStringList& paths, quint32 effect)
    : TFileDataObject(paths, {FormatEtcOf(CF_HDROP), FormatEtcOf(CF_PREFERREDDROPEFFECT()), FormatEtcOf(CF_SHELLIDLIST())}),
      FEffect(effect) {}

HRESULT TClipboardFiles::RenderData(const TFormatEtc& format, TStgMedium* medium, bool allocate) const {
  if (format.cfFormat == CF_PREFERREDDROPEFFECT() || format.cfFormat == CF_SHELLIDLIST()) {
    if (!allocate) return E_NOTIMPL;
    if (format.cfFormat == CF_SHELLIDLIST()) {
      // The id list array is rebuilt from the paths on every request. The effect goes out as a
      // 4-byte little-endian value.
      medium->hGlobal = ShellIdListArray(IdListsOfPaths(Paths()));
    } else {
      QByteArray value;
      PutU32(value, FEffect);
      medium->hGlobal = value;
    }
    medium->tymed = format.tymed;
    return S_OK;
  }
  return TFileDataObject::RenderData(format, medium, allocate);
}

QStringList TClipboardFiles::ExtraMimeTypes() const {
  QStringList types{MimeTypes::UriList, MimeTypes::GnomeCopiedFiles, QStringLiteral("text/plain")};
  // The KDE marker is advertised only for a move, and it always renders as "1".
  if (FEffect == DROPEFFECT_MOVE) types.append(MimeTypes::KdeCutSelection);
  return types;
}

QByteArray TClipboardFiles::RenderExtra(const QString& mimeType) const {
  if (mimeType == MimeTypes::GnomeCopiedFiles) {
    // The first line is "cut" for a move and "copy" otherwise. Each path's URL then follows on its
    // own line, with no trailing newline.
    QByteArray out = FEffect == DROPEFFECT_MOVE ? "cut" : "copy";
    for (const QString& p : Paths()) out += '\n' + FileName::FileUrl(p);
    return out;
  }
  if (mimeType == MimeTypes::KdeCutSelection) return "1";
  if (mimeType == QLatin1String("text/plain")) {
    QByteArray out;
    // Encoded paths are joined by newlines, with no newline at the end.
    for (const QString& p : Paths()) out += (out.isEmpty() ? "" : "\n") + FileName::Encode(p);
    return out;
  }
  return TFileDataObject::RenderExtra(mimeType);
}

// ---------------------------------------------------------------------------

namespace {

QStringList PathsOf(const TShellIDList& items) {
  QStringList paths;
  for (int i = 0; i < items.Count(); ++i) {
    const QString p = items.FullPath(i);
    if (!p.isEmpty()) paths.append(p);
  }
  return paths;
}

QList<TFormatEtc> ItemFormats(const TShellIDList& items) {
  QList<TFormatEtc> formats{FormatEtcOf(CF_SHELLIDLIST())};
  // CF_HDROP is offered only when there is at least one item and every item has a path. With 3
  // items of which 2 have paths, only the shell id list is offered.
  if (items.Count() > 0 && PathsOf(items).size() == items.Count()) formats.append(FormatEtcOf(CF_HDROP));
  return formats;
}

}  // namespace

TShellItemsDataObject::TShellItemsDataObject(const TShellIDList& items)
    : TFileDataObject(PathsOf(items), ItemFormats(items)), FArray(ShellIdListArray(items)) {}

HRESULT TShellItemsDataObject::RenderData(const TFormatEtc& format, TStgMedium* medium, bool allocate) const {
  if (format.cfFormat != CF_SHELLIDLIST()) return TFileDataObject::RenderData(format, medium, allocate);
  if (!allocate) return E_NOTIMPL;
  medium->hGlobal = FArray;
  medium->tymed = format.tymed;
  return S_OK;
}

// ---------------------------------------------------------------------------

QByteArray FileDropBlock(const QStringList& paths) {
  QByteArray block;
  // The header is five 32-bit fields, 20 bytes in all. The encoded names follow, each ending in
  // NUL, and one more NUL ends the list.
  PutU32(block, 20);          // offset of the names
  PutU32(block, 0);           // drop point x
  PutU32(block, 0);           // drop point y
  PutU32(block, 0xFFFFFFFF);  // non-client area
  PutU32(block, 0);           // narrow characters
  for (const QString& p : paths) block += FileName::Encode(p) + '\0';
  block += '\0';
  return block;
}

QStringList ParseFileDropBlock(const QByteArray& block) {
  // The header must be present in full. The names' offset must lie after the header and inside the
  // block.
  if (block.size() > kMaxDragPayload) return {};
  quint32 offset = 0, wide = 0;
  if (!GetU32(block, 0, &offset) || !GetU32(block, 16, &wide) || offset < 20 || offset >= quint32(block.size()))
    return {};
  QStringList paths;
  qsizetype at = offset;
  // A nonzero wide field means UTF-16LE names. A truncated name is dropped, and an empty name ends
  // the list. This branch only ever leaves by returning.
  if (wide) {
    for (;;) {
      QString name;
      for (;; at += 2) {
        if (at + 2 > block.size()) return paths;
        const char16_t c = char16_t(quint8(block[at]) | quint8(block[at + 1]) << 8);
        if (!c) break;
        name += QChar(c);
      }
      at += 2;
      if (name.isEmpty()) return paths;
      paths.append(name);
    }
  }
  for (;;) {
    const qsizetype end = block.indexOf('\0', at);
    // A missing terminator drops the last name. An empty name, which is the double NUL, ends the
    // list.
    if (end < 0 || end == at) return paths;
    paths.append(FileName::Decode(block.constData() + at, end - at));
    at = end + 1;
  }
}

QByteArray ShellIdListArray(const TShellIDList& items) {
  const int n = items.Count();
  QList<QByteArray> lists{IdList::Copy(items.ParentIDList().isNull() ? IdList::Desktop() : items.ParentIDList())};
  for (int i = 0; i < n; ++i) lists.append(IdList::Copy(items.Item(i)));
  QByteArray out;
  PutU32(out, quint32(n));
  // The header is a count plus n+1 offsets, one for the parent and one for each item. For n=2 it
  // takes 4+4*3=16 bytes, so the parent list starts at 16.
  quint32 offset = quint32(4 + 4 * (n + 1));
  for (const QByteArray& l : lists) {
    PutU32(out, offset);
    offset += quint32(l.size());
  }
  for (const QByteArray& l : lists) out += l;
  return out;
}

bool ParseShellIdListArray(const QByteArray& block, TShellIDList* items) {
  // A drag can come from any program. The lists follow the offset table in
  // order, as this program writes them; lists that overlap (every offset at
  // the same place) would make a small payload cost its size once per entry.
  if (block.size() > kMaxDragPayload) return false;
  quint32 n = 0;
  // Each offset needs 4 bytes, so n must stay below size/4 before anything is reserved.
  if (!GetU32(block, 0, &n) || n >= quint32(block.size() / 4)) return false;
  qsizetype next = 4 + 4 * (qsizetype(n) + 1);
  if (next > block.size()) return false;
  try {
    QList<QByteArray> lists;
    lists.reserve(qsizetype(n) + 1);
    for (quint32 i = 0; i <= n; ++i) {
      quint32 offset = 0;
      // Each offset must start at or after the end of the previous list. This keeps the lists in
      // order and stops them from overlapping.
      if (!GetU32(block, 4 + 4 * qsizetype(i), &offset) || offset < next || offset >= quint32(block.size()))
        return false;
      const QByteArray rest = QByteArray::fromRawData(block.constData() + offset, block.size() - offset);
      QByteArray list = IdList::Copy(rest);
      if (list.isNull()) return false;
      // rest only borrows the block's bytes. Detaching makes sure each list owns its own copy
      // before it is stored.
      list.detach();
      next = offset + list.size();
      lists.append(list);
    }
    // items is replaced only once every list has parsed. Malformed input returns earlier with
    // items untouched, and running out of memory clears it.
    items->Clear();
    items->SetParentIDList(lists.takeFirst());
    for (const QByteArray& l : lists) items->Add(l);
  } catch (const std::bad_alloc&) {
    items->Clear();
    return false;
  }
  return true;
}

QStringList ReadFileDropList(const QMimeData* data) {
  if (!data) return {};
  // A present file-drop block wins even when it parses to nothing; the other sources are then not
  // tried. Next come local file URLs from text/uri-list, then the GNOME list without its first
  // line.
  if (data->hasFormat(MimeTypes::FileDrop)) return ParseFileDropBlock(data->data(MimeTypes::FileDrop));
  const QStringList files = LocalFiles(UriLines(data));
  if (!files.isEmpty()) return files;
  if (data->hasFormat(MimeTypes::GnomeCopiedFiles)) {
    const QByteArray text = data->data(MimeTypes::GnomeCopiedFiles);
    if (text.size() > kMaxDragPayload) return {};
    QList<QByteArray> lines = text.split('\n');
    if (!lines.isEmpty()) lines.removeFirst();  // "copy" or "cut"
    return LocalFiles(lines);
  }
  return {};
}

bool OffersFormat(const QMimeData* data, quint16 format) {
  if (!data) return false;
  if (format == CF_HDROP) {
    // The GNOME type alone counts as offering files, even if none of its lines is a local file.
    return data->hasFormat(MimeTypes::FileDrop) || !LocalFiles(UriLines(data)).isEmpty() ||
           data->hasFormat(MimeTypes::GnomeCopiedFiles);
  }
  const QString type = FormatMimeType(format);
  return !type.isEmpty() && data->hasFormat(type);
}

quint32 PreferredDropEffect(const QMimeData* data) {
  if (!data) return 0;
  quint32 value = 0;
  // A 4-byte preferred effect comes first, then the GNOME first line, then the KDE marker. If none
  // of them applies, the result is 0.
  if (data->hasFormat(MimeTypes::PreferredDropEffect) && GetU32(data->data(MimeTypes::PreferredDropEffect), 0, &value))
    return value;
  if (data->hasFormat(MimeTypes::GnomeCopiedFiles)) {
    const QByteArray first = data->data(MimeTypes::GnomeCopiedFiles).split('\n').value(0).trimmed();
    if (first == "cut") return DROPEFFECT_MOVE;
    if (first == "copy") return DROPEFFECT_COPY;
  }
  if (data->hasFormat(MimeTypes::KdeCutSelection) && data->data(MimeTypes::KdeCutSelection).startsWith('1'))
    return DROPEFFECT_MOVE;
  return 0;
}
