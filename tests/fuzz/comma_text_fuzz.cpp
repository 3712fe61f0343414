// Comma text and lines, the form of every record and of the data file: what
// a list writes reads back as that list.
#include <cstddef>
#include <cstdint>

#include "fuzz_check.h"
#include "string_list_ex.h"

namespace {

// The items as every reader sees them (the empty marker removed).
QStringList Items(const TStringListEx& list) {
  QStringList out;
  for (int i = 0; i < list.Count(); ++i) out << list.Get(i);
  return out;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const QString text = QString::fromUtf8(reinterpret_cast<const char*>(data), qsizetype(size));
  // The empty marker's own text does not survive a round trip (every read
  // removes one): such inputs are only read.
  const bool marked = text.contains(TStringListEx::EmptyMarker);
  TStringListEx record;
  record.SetCommaText(text);
  TStringListEx again;
  again.SetCommaText(record.CommaText());
  FUZZ_CHECK(marked || Items(again) == Items(record));

  TStringListEx lines;
  lines.SetText(text);
  TStringListEx reread;
  reread.SetText(lines.Text());
  FUZZ_CHECK(marked || Items(reread) == Items(lines));
  for (int i = 0; i < lines.Count(); ++i) {
    const QStringList items = SplitCommaText(lines.Get(i));
    FUZZ_CHECK(marked || SplitCommaText(JoinCommaText(items)) == items);
  }
  return 0;
}
