#pragma once

#include <QImage>
#include <QString>

// A source of the picture an image viewer shows: it says whether it can load
// a path and loads it into its bitmap (24 bits).
class TCustomVisual {
public:
  TCustomVisual() = default;
  virtual ~TCustomVisual() = default;
  TCustomVisual(const TCustomVisual&) = delete;
  TCustomVisual& operator=(const TCustomVisual&) = delete;

  // Replaces the bitmap by a new, empty one.
  virtual void Reset() { FBitmap = QImage(); }
  virtual bool Load(const QString& Path);
  virtual bool CanLoad(const QString& Path) const;

  const QImage& Bitmap() const { return FBitmap; }
  // Takes a picture read elsewhere (by the background reader) as loaded.
  void SetBitmap(const QImage& Bitmap);

protected:
  QImage FBitmap;
};

// Any existing file, through LoadPictureFile with the viewer's placeholder.
class TMultiVisual : public TCustomVisual {
public:
  bool Load(const QString& Path) override;
  bool CanLoad(const QString& Path) const override;
};

// Whatever the other sources refuse: only bitmap files (.bmp, .dib) are read;
// a bitmap that cannot be read shows "unknown format.".
class TUnknownVisual : public TCustomVisual {
public:
  bool Load(const QString& Path) override;
  bool CanLoad(const QString& Path) const override;

  // The picture of a bitmap file that cannot be read.
  static QImage UnknownFormatPicture();
};
