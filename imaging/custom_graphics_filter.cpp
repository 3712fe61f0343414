/*
 * Keeps each filter's parameters and times its runs. SetParamText falls back to the defaults when
 * text is rejected, IntParam and StoreClamped read and clamp values, and BeginCost/EndCost measure
 * a run from a tick source that tests can replace.
 */
#include "custom_graphics_filter.h"

#include <algorithm>

#include <QElapsedTimer>

namespace {

// Function-local static, so the source exists before first use; it stays empty until
// SetTickSource.
std::function<qint64()>& TickSource() {
  static std::function<qint64()> source;
  return source;
}

qint64 MonotonicTicks() {
  // The clock starts on the first call, so ticks count from then.
  static QElapsedTimer clock = [] {
    QElapsedTimer t;
    t.start();
    return t;
  }();
  // Starts at 1 so that a running filter's StartTick is never 0.
  return clock.elapsed() + 1;
}

}  // namespace

TCustomGraphicsFilter::TCustomGraphicsFilter(QImage* WorkBitmap) : FWorkBitmap(WorkBitmap) {}

TCustomGraphicsFilter::~TCustomGraphicsFilter() = default;

bool TCustomGraphicsFilter::Interpolate(const QImage*, QImage*) { return false; }

void TCustomGraphicsFilter::Process(QImage&) {}

void TCustomGraphicsFilter::SetTickSource(std::function<qint64()> source) {
  TickSource() = std::move(source);
}

qint64 TCustomGraphicsFilter::TickCount() {
  const auto& source = TickSource();
  // An installed source overrides the monotonic clock.
  return source ? source() : MonotonicTicks();
}

void TCustomGraphicsFilter::BeginCost() {
  FStartTick = TickCount();
  FCost = 0;
}

void TCustomGraphicsFilter::EndCost() {
  FCost = qint32(TickCount() - FStartTick);
  // A StartTick of 0 marks that no run is in progress.
  FStartTick = 0;
}

QString TCustomGraphicsFilter::GetParamText() const { return FParams.CommaText(); }

void TCustomGraphicsFilter::SetParamText(const QString& Text) {
  try {
    FParams.SetCommaText(Text);
    ValidateParams();
  } catch (const EZelError&) {
    FParams.SetCommaText(FDefaultParams);
    ValidateParams();
  }
}

void TCustomGraphicsFilter::SetDefaultParams(const QString& text) {
  FDefaultParams = text;
  FParams.SetCommaText(text);
}

qint32 TCustomGraphicsFilter::StoreClamped(const QString& name, qint32 value, qint32 lo, qint32 hi) {
  // Example: 300 with range 0..255 is stored as "255" and 255 is returned.
  value = std::clamp(value, lo, hi);
  FParams.SetValue(name, QString::number(value));
  return value;
}

qint32 TCustomGraphicsFilter::IntParam(const QString& name) const {
  // Presence is tested separately so that a missing item and a non-integer value give different
  // messages.
  if (FParams.IndexOfName(name) < 0)
    throw EConvertError(QStringLiteral("'%1' is missing.").arg(name));
  const QString text = FParams.Values(name);
  qint32 value;
  if (!TryStrToInt(text, value))
    throw EConvertError(QStringLiteral("'%1' is not a valid integer value").arg(text));
  return value;
}
