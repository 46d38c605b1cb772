/* Build-time helper: decodes a PNG into raw RGBA bytes (rows top to bottom, no padding), so the
 * program can carry its window icon without a decoder of its own.
 * Usage: png2rgba <in.png> <out.rgba> <width> <height> */
#include <gdk-pixbuf/gdk-pixbuf.h>
#include <stdio.h>
#include <stdlib.h>

int main(int argc, char** argv) {
  if (argc != 5) {
    fprintf(stderr, "usage: %s <in.png> <out.rgba> <width> <height>\n", argv[0]);
    return 2;
  }
  const int want_width = atoi(argv[3]), want_height = atoi(argv[4]);
  GError* error = NULL;
  GdkPixbuf* pixbuf = gdk_pixbuf_new_from_file(argv[1], &error);
  if (!pixbuf) {
    fprintf(stderr, "png2rgba: %s: %s\n", argv[1], error->message);
    return 1;
  }
  const int width = gdk_pixbuf_get_width(pixbuf), height = gdk_pixbuf_get_height(pixbuf);
  if (width != want_width || height != want_height) {
    fprintf(stderr, "png2rgba: %s is %dx%d, expected %dx%d\n", argv[1], width, height, want_width,
            want_height);
    return 1;
  }
  if (!gdk_pixbuf_get_has_alpha(pixbuf)) {
    GdkPixbuf* with_alpha = gdk_pixbuf_add_alpha(pixbuf, FALSE, 0, 0, 0);
    g_object_unref(pixbuf);
    pixbuf = with_alpha;
  }
  FILE* out = fopen(argv[2], "wb");
  if (!out) {
    perror(argv[2]);
    return 1;
  }
  const int stride = gdk_pixbuf_get_rowstride(pixbuf);
  const guchar* pixels = gdk_pixbuf_read_pixels(pixbuf);
  for (int y = 0; y < height; ++y) {
    if (fwrite(pixels + (size_t)y * stride, 4, (size_t)width, out) != (size_t)width) {
      perror(argv[2]);
      return 1;
    }
  }
  if (fclose(out) != 0) {
    perror(argv[2]);
    return 1;
  }
  g_object_unref(pixbuf);
  return 0;
}
