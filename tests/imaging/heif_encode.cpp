/*
 * Builds test photos: a smooth gradient picture, and a writer that encodes a QImage into a
 * HEIF-family file through libheif. EncodeWithLibheif chains every libheif step through one
 * success flag, so a failed step skips all the later ones. It then copies the pixels into one
 * interleaved RGB or RGBA plane, encodes the picture and writes the file. The image, encoder and
 * context are released whether or not the steps succeeded.
 */
#include "heif_encode.h"

#include "bitmaps.h"

using namespace TestBitmaps;

namespace TestHeif {

QImage Gradient(int w, int h) {
  QImage image = Make(w, h);
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < w; ++x) Set(image, x, y, {128, uint8_t(y * 255 / (h - 1)), uint8_t(x * 255 / (w - 1))});
  return image;
}

bool EncodeWithLibheif(const QImage& picture, heif_compression_format format, const QString& path) {
  if (!heif_have_encoder_for_format(format)) return false;
  heif_context* context = heif_context_alloc();
  heif_encoder* encoder = nullptr;
  bool ok = heif_context_get_encoder_for_format(context, format, &encoder).code == heif_error_Ok;
  heif_image* image = nullptr;
  const bool alpha = picture.hasAlphaChannel();
  const int step = alpha ? 4 : 3;
  ok = ok && heif_encoder_set_lossy_quality(encoder, 95).code == heif_error_Ok;
  ok = ok && heif_image_create(picture.width(), picture.height(), heif_colorspace_RGB,
                               alpha ? heif_chroma_interleaved_RGBA : heif_chroma_interleaved_RGB, &image).code ==
                 heif_error_Ok;
  ok = ok && heif_image_add_plane(image, heif_channel_interleaved, picture.width(), picture.height(), 8).code ==
                 heif_error_Ok;
  if (ok) {
    int stride = 0;
    uint8_t* plane = heif_image_get_plane(image, heif_channel_interleaved, &stride);
    for (int y = 0; y < picture.height(); ++y)
      for (int x = 0; x < picture.width(); ++x) {
        const QRgb v = picture.pixel(x, y);
        // Rows are addressed by the stride libheif reports, which may be more than width times
        // step; each pixel takes 3 bytes, or 4 when the picture has alpha.
        uint8_t* p = plane + y * stride + step * x;
        p[0] = uint8_t(qRed(v));
        p[1] = uint8_t(qGreen(v));
        p[2] = uint8_t(qBlue(v));
        if (alpha) p[3] = uint8_t(qAlpha(v));
      }
    ok = heif_context_encode_image(context, image, encoder, nullptr, nullptr).code == heif_error_Ok &&
         heif_context_write_to_file(context, path.toLocal8Bit().constData()).code == heif_error_Ok;
  }
  if (image) heif_image_release(image);
  if (encoder) heif_encoder_release(encoder);
  heif_context_free(context);
  return ok;
}

}  // namespace TestHeif
