#pragma once

#include <cstdint>
#include <memory>

#include <QIODevice>
#include <QImage>
#include <QLibrary>
#include <QString>
#include <QStringList>

#include "zel_picture_plugin.h"

class TCustomPictureLoader;

// A source of pictures the loader tries in turn: the built-in default
// plug-in or a plug-in library.
class TCustomPlugin {
public:
  explicit TCustomPlugin(TCustomPictureLoader* Loader);
  virtual ~TCustomPlugin();
  TCustomPlugin(const TCustomPlugin&) = delete;
  TCustomPlugin& operator=(const TCustomPlugin&) = delete;

  virtual void Unprepare();
  virtual bool Prepare();
  // Does the plug-in recognise the data? It may ask for another window of
  // the stream through Offset and Size, leaving Continue set.
  virtual bool LoadTest(const uint8_t* Buffer, int32_t& Offset, int32_t& Size, bool& Continue);
  virtual bool CanLoadFileName(const QString& FileName);
  // Decodes the stream (positioned at its start) into Bitmap.
  virtual bool Decode(QImage& Bitmap, QIODevice& Stream);
  // Decodes for a caller that shows the picture fitted into Box: a smaller
  // rendition that still fills the box (ZelSizeFilling) will do. Picture
  // gets the size of the whole picture, or an empty size when the plug-in
  // cannot tell. The base decodes the whole picture.
  virtual bool DecodeAtLeast(QImage& Bitmap, QIODevice& Stream, const QSize& Box, QSize& Picture);
  // The JPEG preview stored in the stream's file that fills Box (as
  // DecodeAtLeast would deliver it), for a caller that decodes JPEG data
  // itself: its data, how to turn it (TIFF orientation, 1 to 8) and the
  // whole picture's size. False when there is none; the base has none.
  virtual bool JpegPreview(QIODevice& Stream, const QSize& Box, QByteArray& Jpeg, int& Orientation, QSize& Picture);
  // Whether JpegPreview can answer at all (a library that exports
  // GetJpegPreview); the base cannot.
  virtual bool HandsOutJpegPreviews() const { return false; }

  // Name := Name; Prepared := Prepare() (an error counts as false).
  bool Open(const QString& Name);

  TCustomPictureLoader* Loader() const { return FLoader; }
  bool Prepared() const { return FPrepared; }
  const QString& Name() const { return FName; }
  // Whether the plug-in announced the extension ("cr2", ".CR2") when it was
  // prepared.
  bool Announced(const QString& Extension) const;

protected:
  // Registers an extension for TCompatibleBitmapStream and adds it to the
  // loader's extensions.
  void AddFormat(const QString& Extension, const QString& Description);

  bool FPrepared = false;

private:
  TCustomPictureLoader* FLoader;
  QString FName;
  QStringList FAnnounced;  // lower case, without the dot
};

// JPEG and GIF data through Qt's own readers, recognised by content.
class TDefaultPlugin : public TCustomPlugin {
public:
  using TCustomPlugin::TCustomPlugin;
  ~TDefaultPlugin() override;
  static QString DefaultName() { return QStringLiteral("DefaultPlugin"); }
  // The four extensions the default plug-in announces.
  static bool IsOwnExtension(const QString& Extension);

  bool Prepare() override;
  bool LoadTest(const uint8_t* Buffer, int32_t& Offset, int32_t& Size, bool& Continue) override;
  bool Decode(QImage& Bitmap, QIODevice& Stream) override;
  bool DecodeAtLeast(QImage& Bitmap, QIODevice& Stream, const QSize& Box, QSize& Picture) override;
};

// A plug-in library (*.so) with the six exports of zel_picture_plugin.h.
class TPlugin : public TCustomPlugin {
public:
  using TCustomPlugin::TCustomPlugin;
  ~TPlugin() override;

  void Unprepare() override;
  bool Prepare() override;
  bool LoadTest(const uint8_t* Buffer, int32_t& Offset, int32_t& Size, bool& Continue) override;
  bool CanLoadFileName(const QString& FileName) override;
  bool Decode(QImage& Bitmap, QIODevice& Stream) override;
  // Through the library's DrawBitmapAtLeast where it has one.
  bool DecodeAtLeast(QImage& Bitmap, QIODevice& Stream, const QSize& Box, QSize& Picture) override;
  // Through the library's GetJpegPreview where it has one.
  bool JpegPreview(QIODevice& Stream, const QSize& Box, QByteArray& Jpeg, int& Orientation, QSize& Picture) override;
  bool HandsOutJpegPreviews() const override { return FGetJpegPreview != nullptr; }

  bool Loaded() const { return FLibrary != nullptr; }
  bool DecodesAtLeast() const { return FDrawBitmapAtLeast != nullptr; }

private:
  std::unique_ptr<QLibrary> FLibrary;
  ZelPreparePluginFn FPreparePlugin = nullptr;
  ZelUnPreparePluginFn FUnPreparePlugin = nullptr;
  ZelGetFileExtentionsFn FGetFileExtentions = nullptr;
  ZelFileNameNotifyFn FFileNameNotify = nullptr;
  ZelDrawBitmapFn FDrawBitmap = nullptr;
  ZelLoadTestExFn FLoadTestEx = nullptr;
  ZelDrawBitmapAtLeastFn FDrawBitmapAtLeast = nullptr;  // optional
  ZelGetJpegPreviewFn FGetJpegPreview = nullptr;        // optional
};
