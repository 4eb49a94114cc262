/* libvips's side of the order rendering comparison, as one process: a program built on
 * libvips would cut, scale and save in one pipeline, not hand a picture between two of the
 * library's command-line calls through a pipe (that costs libvips about twice the CPU).
 *   vips_order_render <in> <out.jpg> <left> <top> <width> <height> <hscale> <vscale>
 * Cuts the area, scales it with Lanczos-3 and saves it at quality 90 with chroma subsampling
 * on (libvips would turn it off by itself at quality 90 and above). */
#include <stdlib.h>
#include <vips/vips.h>

int main(int argc, char** argv)
{
    if (VIPS_INIT(argv[0]))
        vips_error_exit(NULL);
    if (argc != 9) {
        fprintf(stderr, "usage: %s in out.jpg left top width height hscale vscale\n", argv[0]);
        return 2;
    }
    VipsImage* in = vips_image_new_from_file(argv[1], "access", VIPS_ACCESS_SEQUENTIAL, NULL);
    if (!in)
        vips_error_exit(NULL);
    VipsImage* cut = NULL;
    VipsImage* scaled = NULL;
    if (vips_extract_area(
            in, &cut, atoi(argv[3]), atoi(argv[4]), atoi(argv[5]), atoi(argv[6]), NULL)
        || vips_resize(cut, &scaled, atof(argv[7]), "vscale", atof(argv[8]), "kernel",
            VIPS_KERNEL_LANCZOS3, NULL)
        || vips_jpegsave(
            scaled, argv[2], "Q", 90, "subsample_mode", VIPS_FOREIGN_SUBSAMPLE_ON, NULL))
        vips_error_exit(NULL);
    g_object_unref(scaled);
    g_object_unref(cut);
    g_object_unref(in);
    vips_shutdown();
    return 0;
}
