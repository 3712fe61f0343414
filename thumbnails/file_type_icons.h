#pragma once

#include <QImage>
#include <QString>

class TSynchronizer;

// The pictures a thumbnail shows for a file that is no picture: the desktop's
// icon for its type (the folder icon for a folder) drawn on black, and for a
// name without extension the 200 x 200 blue "-UNKNOWN-" bitmap. Icons come
// from the icon theme, which only the user-interface thread may use, so other
// threads ask through sync; each kind is made once and kept.
namespace FileTypeIcons {

// The icon of path's type on black (or the "-UNKNOWN-" bitmap); a black
// 32 x 32 bitmap when sync was aborted.
QImage IconFor(const QString& path, TSynchronizer* sync);

}  // namespace FileTypeIcons
