/*
 * Orders names and list rows for the shell panes. TNameCollator wraps one ICU collator per thread
 * and per locale, set to numeric order and secondary strength, and gives either a direct
 * comparison or a byte sort key. CompareSortFacts uses the thread's collator to order two rows by
 * rank, then folders first, then the chosen column, then name.
 */
#include "shell_compare.h"

#include <memory>

#include <unicode/ucol.h>

#include <QLocale>

TNameCollator::TNameCollator(const QString& locale) : FLocale(locale) {
  UErrorCode status = U_ZERO_ERROR;
  const QLocale l(locale);
  const QByteArray name = l.language() == QLocale::C ? QByteArray("en_US") : locale.toLatin1();
  FCollator = ucol_open(name.constData(), &status);
  // When the locale has no rules, the root rules are tried; if that fails too, FCollator stays
  // null and Compare and SortKey use Qt's case folding instead.
  if (U_FAILURE(status)) {
    status = U_ZERO_ERROR;
    FCollator = ucol_open("", &status);  // the root rules
  }
  if (FCollator) {
    status = U_ZERO_ERROR;
    // Secondary strength ignores case but keeps accents, so "Été" and "été" tie while "ete"
    // differs; errors from these calls are not checked.
    ucol_setAttribute(FCollator, UCOL_NUMERIC_COLLATION, UCOL_ON, &status);
    ucol_setAttribute(FCollator, UCOL_STRENGTH, UCOL_SECONDARY, &status);
  }
}

TNameCollator::~TNameCollator() {
  if (FCollator) ucol_close(FCollator);
}

const TNameCollator& TNameCollator::ForThread() {
  thread_local std::unique_ptr<TNameCollator> collator;
  const QString locale = QLocale().name();
  // A change of the default QLocale since the last call rebuilds this thread's collator.
  if (!collator || collator->FLocale != locale) collator.reset(new TNameCollator(locale));
  return *collator;
}

int TNameCollator::Compare(const QString& a, const QString& b) const {
  if (!FCollator) return QString::compare(a, b, Qt::CaseInsensitive);
  return ucol_strcoll(FCollator, reinterpret_cast<const UChar*>(a.utf16()), int32_t(a.size()),
                      reinterpret_cast<const UChar*>(b.utf16()), int32_t(b.size()));
}

QByteArray TNameCollator::SortKey(const QString& text) const {
  if (!FCollator) return text.toCaseFolded().toUtf8();
  const auto* s = reinterpret_cast<const UChar*>(text.utf16());
  // First guess of four bytes per UTF-16 unit plus sixteen (ten units give 56). ICU returns the
  // length it needs, zero included, and a longer need triggers one more call.
  QByteArray key(int(text.size()) * 4 + 16, Qt::Uninitialized);
  int32_t n = ucol_getSortKey(FCollator, s, int32_t(text.size()), reinterpret_cast<uint8_t*>(key.data()),
                              int32_t(key.size()));
  if (n > key.size()) {
    key.resize(n);
    n = ucol_getSortKey(FCollator, s, int32_t(text.size()), reinterpret_cast<uint8_t*>(key.data()), n);
  }
  key.resize(n > 0 ? n - 1 : 0);  // the terminating zero stays in the buffer, after the end
  return key;
}

int CompareSortFacts(int column, const TSortFacts& a, const TSortFacts& b) {
  if (a.Rank != b.Rank) return a.Rank < b.Rank ? -1 : 1;
  if (a.Folder != b.Folder) return a.Folder ? -1 : 1;
  const TNameCollator& collator = TNameCollator::ForThread();
  int r = 0;
  switch (column) {
    case 1:
      r = a.Size < b.Size ? -1 : a.Size > b.Size ? 1 : 0;
      break;
    case 2:
      r = collator.Compare(a.Type, b.Type);
      break;
    case 3:
      r = a.Time < b.Time ? -1 : a.Time > b.Time ? 1 : 0;
      break;
    case 4:
      // Attribute letters compare by plain code units, not by collation.
      r = QString::compare(a.Attributes, b.Attributes);
      break;
    default:
      break;
  }
  if (r) return r < 0 ? -1 : 1;
  r = collator.Compare(a.Name, b.Name);
  if (r) return r < 0 ? -1 : 1;
  // Because case ties under the collator, "Readme" and "README" are ordered here by their raw
  // bytes.
  r = a.RawName.compare(b.RawName);
  return r < 0 ? -1 : r > 0 ? 1 : 0;
}
