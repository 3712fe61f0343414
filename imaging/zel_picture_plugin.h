/*
 * Deskloom picture plug-in interface.
 *
 * A picture plug-in is a shared object (*.so) in the program folder that
 * decodes picture formats the program does not read itself. It exports the
 * six functions below with C linkage, under exactly these names, and may
 * export the optional DrawBitmapAtLeast and GetJpegPreview. Text crosses as
 * NUL-terminated UTF-8. Boolean answers are 32-bit values whose low byte is
 * the answer (0 = no).
 *
 * Order of calls: PreparePlugin once after the library is loaded, then
 * GetFileExtentions once; then any number of FileNameNotify, LoadTestEx,
 * DrawBitmap, DrawBitmapAtLeast and GetJpegPreview calls, never two at a
 * time; UnPreparePlugin once before the library is unloaded. Errors must
 * not leave the plug-in as exceptions; the host treats one that does as a
 * refusal.
 */
#ifndef ZEL_PICTURE_PLUGIN_H
#define ZEL_PICTURE_PLUGIN_H

#include <stddef.h>
#include <stdint.h>

#ifdef __cplusplus
extern "C" {
#endif

typedef int32_t ZelBool32;

/* A bitmap the host allocated for the plug-in; opaque to the plug-in. */
typedef struct ZelBitmap ZelBitmap;

/* Where the rows of a host bitmap are: 24 bits per pixel, bytes blue,
 * green, red (32 bits, bytes blue, green, red, alpha for a bitmap from
 * new_bitmap_alpha); row y (0 at the top) starts at bits + y * bytes_per_line. */
typedef struct ZelBitmapRows {
  int32_t width;
  int32_t height;
  int32_t bytes_per_line;
  uint8_t* bits;
} ZelBitmapRows;

/* Origins for ZelHostStream.seek, as for fseek. */
enum { ZEL_SEEK_SET = 0, ZEL_SEEK_CUR = 1, ZEL_SEEK_END = 2 };

/* The picture data, handed to DrawBitmap positioned at its start. Valid
 * only during that call. */
typedef struct ZelHostStream {
  uint32_t struct_size; /* sizeof(ZelHostStream) as the host knows it */
  void* host;           /* the host's own, not to be touched */
  /* Reads up to count bytes; answers the number read, -1 on error. */
  int64_t (*read)(struct ZelHostStream* stream, void* buffer, int64_t count);
  /* Moves the position; answers the new position, -1 on error. */
  int64_t (*seek)(struct ZelHostStream* stream, int64_t offset, int32_t origin);
  /* The size of the data in bytes. */
  int64_t (*size)(struct ZelHostStream* stream);
  /* Allocates a 24-bit bitmap of the given size and describes its rows in
   * *rows. Answers NULL (and leaves *rows zeroed) when the size is not
   * positive or too large: a plug-in asks before it decodes, so that a
   * picture too large to show costs nothing. Bitmaps the plug-in does not
   * deliver are freed by the host after DrawBitmap returns. */
  ZelBitmap* (*new_bitmap)(struct ZelHostStream* stream, int32_t width, int32_t height,
                           ZelBitmapRows* rows);
  /* As new_bitmap, for a picture with transparency: 32 bits per pixel,
   * bytes blue, green, red, alpha, the colours not premultiplied by alpha.
   * The host composes the picture over its background as it does for every
   * other transparent picture. Older hosts lack it: check with
   * ZEL_HOST_STREAM_HAS(stream, new_bitmap_alpha) and compose over black
   * where it is missing. */
  ZelBitmap* (*new_bitmap_alpha)(struct ZelHostStream* stream, int32_t width, int32_t height,
                                 ZelBitmapRows* rows);
} ZelHostStream;

/* Whether the host's stream has a member (and it is set): hosts built
 * against an older header hand out a shorter structure. */
#define ZEL_HOST_STREAM_HAS(stream, member)                                                   \
  ((stream)->struct_size >= offsetof(ZelHostStream, member) + sizeof((stream)->member) && \
   (stream)->member != NULL)

/* The size of a whole picture. */
typedef struct ZelPictureSize {
  int32_t width;
  int32_t height;
} ZelPictureSize;

/* The smallest rendition of a picture of width x height that still fills a
 * box of box_width x box_height when fitted into it: with
 * s = min(box_width / width, box_height / height), ceil(width * s) x
 * ceil(height * s) when s < 1, else the whole picture. */
static inline ZelPictureSize ZelSizeFilling(int32_t width, int32_t height, int32_t box_width,
                                            int32_t box_height) {
  ZelPictureSize need = {width, height};
  if (width <= 0 || height <= 0 || box_width <= 0 || box_height <= 0) return need;
  if ((int64_t)box_width * height <= (int64_t)box_height * width) {
    /* The width decides. */
    if (box_width < width) {
      need.width = box_width;
      need.height = (int32_t)(((int64_t)height * box_width + width - 1) / width);
    }
  } else if (box_height < height) {
    need.height = box_height;
    need.width = (int32_t)(((int64_t)width * box_height + height - 1) / height);
  }
  return need;
}

/* Whether a file name ends in "." and the extension, in any letter case
 * (ASCII): for FileNameNotify. */
static inline int ZelHasExtension(const char* file_name, const char* extension) {
  const char* dot = NULL;
  const char* p;
  if (!file_name || !extension) return 0;
  for (p = file_name; *p; ++p) {
    if (*p == '.') dot = p;
    else if (*p == '/') dot = NULL;
  }
  if (!dot) return 0;
  for (p = dot + 1; *p && *extension; ++p, ++extension) {
    const char a = (char)(*p >= 'A' && *p <= 'Z' ? *p + 32 : *p);
    const char b = (char)(*extension >= 'A' && *extension <= 'Z' ? *extension + 32 : *extension);
    if (a != b) return 0;
  }
  return *p == 0 && *extension == 0;
}

#if defined(__GNUC__)
#define ZEL_PICTURE_PLUGIN_EXPORT __attribute__((visibility("default")))
#else
#define ZEL_PICTURE_PLUGIN_EXPORT
#endif

/* Called once right after the library was loaded and all six exports were
 * found. */
ZEL_PICTURE_PLUGIN_EXPORT void PreparePlugin(void);
/* Called once before the library is unloaded. */
ZEL_PICTURE_PLUGIN_EXPORT void UnPreparePlugin(void);
/* The extensions the plug-in reads, as comma text: items separated by
 * commas or blanks, double quotes group (an item with a blank is quoted).
 * Each item is "ext:Description" or a bare extension, without the dot. The
 * text stays the plug-in's; the host copies it at once. */
ZEL_PICTURE_PLUGIN_EXPORT const char* GetFileExtentions(void);
/* Whether the plug-in will read the file of this name. The name is the
 * host's and stays valid until the next FileNameNotify call to any
 * plug-in. */
ZEL_PICTURE_PLUGIN_EXPORT ZelBool32 FileNameNotify(const char* file_name);
/* Whether the plug-in recognises the data. buffer holds *size bytes from
 * position *offset of the stream (first 8 bytes at 0). To see another
 * window of the data, answer 0, set *offset and *size and leave
 * *continue_test non-zero; the host calls again with that window, or stops
 * when the data ends before it. The buffer is valid only during the
 * call. */
ZEL_PICTURE_PLUGIN_EXPORT ZelBool32 LoadTestEx(const uint8_t* buffer, int32_t* offset, int32_t* size,
                                               uint8_t* continue_test);
/* Decodes the stream: allocate the bitmap through stream->new_bitmap, fill
 * its rows and store it in *bitmap. Leaving *bitmap NULL delivers
 * nothing. */
ZEL_PICTURE_PLUGIN_EXPORT void DrawBitmap(ZelBitmap** bitmap, ZelHostStream* stream);

/* Optional. Decodes the stream for a caller that shows the picture fitted
 * into a box of box_width x box_height (both positive): a thumbnail, the
 * first paint of a viewer. Instead of the whole picture the plug-in may
 * deliver a smaller rendition of it (the same framing and orientation, such
 * as a preview stored in the file or a decode at a reduced scale), as long
 * as it is at least ZelSizeFilling(whole width, whole height, box_width,
 * box_height); delivering the whole picture always does. It also stores the
 * size of the whole picture, as DrawBitmap would deliver it, in *picture
 * (0 x 0 when it cannot tell). Otherwise as DrawBitmap. Hosts call it in
 * place of DrawBitmap when the plug-in exports it and a caller asked for a
 * box; plug-ins without it get DrawBitmap. */
ZEL_PICTURE_PLUGIN_EXPORT void DrawBitmapAtLeast(ZelBitmap** bitmap, ZelHostStream* stream, int32_t box_width,
                                                 int32_t box_height, ZelPictureSize* picture);

/* A JPEG preview stored in a picture's file, as GetJpegPreview answers it. */
typedef struct ZelJpegPreview {
  /* The preview's JPEG data (from its start-of-image marker): the
   * plug-in's, valid until its next call; the host copies it at once. */
  const uint8_t* data;
  int64_t size;
  /* How the decoded preview is to be turned to show the picture upright,
   * as the TIFF and EXIF Orientation tag says it: 1 as stored, 2 mirrored
   * left to right, 3 turned half round, 4 upside down, 5 mirrored and
   * turned left, 6 turned right (clockwise), 7 mirrored and turned right,
   * 8 turned left. An orientation in the JPEG data itself is ignored. */
  int32_t orientation;
  /* The size of the whole picture, as DrawBitmap would deliver it. */
  ZelPictureSize picture;
} ZelJpegPreview;

/* Optional. For a host that decodes JPEG data itself (at a reduced scale,
 * on threads of its own): the JPEG preview stored in the file, when it
 * shows the same picture (framing within 2%) and is at least
 * ZelSizeFilling(whole width, whole height, box_width, box_height) once
 * turned. Answers non-zero and fills *preview, or 0 (and leaves *preview
 * alone) when the file has no such preview; the host then calls
 * DrawBitmapAtLeast or DrawBitmap as usual. The stream is positioned at the
 * start of the data, as for DrawBitmap. */
ZEL_PICTURE_PLUGIN_EXPORT ZelBool32 GetJpegPreview(ZelHostStream* stream, int32_t box_width, int32_t box_height,
                                                   ZelJpegPreview* preview);

typedef void (*ZelPreparePluginFn)(void);
typedef void (*ZelUnPreparePluginFn)(void);
typedef const char* (*ZelGetFileExtentionsFn)(void);
typedef ZelBool32 (*ZelFileNameNotifyFn)(const char* file_name);
typedef ZelBool32 (*ZelLoadTestExFn)(const uint8_t* buffer, int32_t* offset, int32_t* size,
                                     uint8_t* continue_test);
typedef void (*ZelDrawBitmapFn)(ZelBitmap** bitmap, ZelHostStream* stream);
typedef void (*ZelDrawBitmapAtLeastFn)(ZelBitmap** bitmap, ZelHostStream* stream, int32_t box_width,
                                       int32_t box_height, ZelPictureSize* picture);
typedef ZelBool32 (*ZelGetJpegPreviewFn)(ZelHostStream* stream, int32_t box_width, int32_t box_height,
                                         ZelJpegPreview* preview);

#ifdef __cplusplus
}
#endif

#endif /* ZEL_PICTURE_PLUGIN_H */
