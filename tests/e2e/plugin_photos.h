#pragma once

#include <QString>
#include <QStringList>

class TE2eWorld;

// The RAW and JPEG XL plug-ins in the world's program folder, and in its
// "photos" folder a camera's RAW photo under the given name (red left half,
// blue right half) and "logo.jxl" (green, its right half transparent), both
// 240 x 160. Their paths in that order; none when a plug-in is missing.
QStringList WriteRawAndJxl(const TE2eWorld& w, const QString& rawName);
