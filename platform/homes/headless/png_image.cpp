/*
 * Copies a surface's pixels and palette into an in-memory image and moves such images to and from
 * PNG files through libpng. Writer and reader run in the same order: open the file, create
 * libpng's structures, set the error jump, pass the header and palette, then one row at a time. A
 * fatal error inside libpng jumps back to the setjmp branch, which frees the structures and sets
 * `error`.
 */
#include "platform/homes/headless/png_image.h"

#include <png.h>

#include <cstdio>
#include <memory>

namespace {

// unique_ptr skips the deleter for a null pointer, so a failed fopen never reaches fclose.
struct FileCloser {
    void operator()(std::FILE *file) const { std::fclose(file); }
};
using FilePointer = std::unique_ptr<std::FILE, FileCloser>;

} // namespace

IndexedImage imageOfSurface(const Mode12Surface &surface)
{
    IndexedImage image;
    image.width = SCREEN_WIDTH;
    image.height = SCREEN_HEIGHT;
    image.indices.assign(surface.pixels(), surface.pixels() + SCREEN_WIDTH * SCREEN_HEIGHT);
    // Entries keep the surface's order, so a pixel's index still selects its own colour.
    for (const PaletteLevels &levels : surface.palette())
        image.palette.push_back({LEVEL_8BIT[levels.red], LEVEL_8BIT[levels.green], LEVEL_8BIT[levels.blue]});
    return image;
}

bool writeIndexedPng(const std::string &path, const IndexedImage &image, std::string &error)
{
    FilePointer file(std::fopen(path.c_str(), "wb"));
    if (!file) {
        error = "cannot create " + path;
        return false;
    }
    png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
    png_infop info = png ? png_create_info_struct(png) : nullptr;
    // A null `png` leaves `info` null too, and the short circuit then keeps png_jmpbuf away from
    // it.
    if (info == nullptr || setjmp(png_jmpbuf(png))) {
        png_destroy_write_struct(&png, &info);
        error = "cannot write " + path;
        return false;
    }
    png_init_io(png, file.get());
    png_set_IHDR(png, info, static_cast<png_uint_32>(image.width), static_cast<png_uint_32>(image.height), 8,
                 PNG_COLOR_TYPE_PALETTE, PNG_INTERLACE_NONE, PNG_COMPRESSION_TYPE_DEFAULT,
                 PNG_FILTER_TYPE_DEFAULT);
    std::vector<png_color> colours;
    for (const auto &entry : image.palette)
        colours.push_back({entry[0], entry[1], entry[2]});
    png_set_PLTE(png, info, colours.data(), static_cast<int>(colours.size()));
    png_write_info(png, info);
    // Eight bits per index make a row exactly `width` bytes: in an image 640 wide, row 2 starts at
    // index 1280.
    for (int y = 0; y < image.height; ++y)
        png_write_row(png, &image.indices[static_cast<std::size_t>(y * image.width)]);
    png_write_end(png, nullptr);
    png_destroy_write_struct(&png, &info);
    // Buffered bytes may fail only now, for example on a full disk, and FileCloser drops the
    // result of fclose.
    if (std::fflush(file.get()) != 0) {
        error = "cannot write " + path;
        return false;
    }
    return true;
}

bool readIndexedPng(const std::string &path, IndexedImage &image, std::string &error)
{
    FilePointer file(std::fopen(path.c_str(), "rb"));
    if (!file) {
        error = "cannot open " + path;
        return false;
    }
    png_structp png = png_create_read_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
    png_infop info = png ? png_create_info_struct(png) : nullptr;
    if (info == nullptr || setjmp(png_jmpbuf(png))) {
        png_destroy_read_struct(&png, &info, nullptr);
        error = "cannot read " + path;
        return false;
    }
    png_init_io(png, file.get());
    png_read_info(png, info);
    if (png_get_color_type(png, info) != PNG_COLOR_TYPE_PALETTE) {
        png_destroy_read_struct(&png, &info, nullptr);
        error = path + " is not an indexed image";
        return false;
    }
    // Spreads packed pixels to a byte each without scaling them: at 4 bits, the byte 0x3A becomes
    // indices 3 and 10.
    if (png_get_bit_depth(png, info) < 8)
        png_set_packing(png);
    image.width = static_cast<int>(png_get_image_width(png, info));
    image.height = static_cast<int>(png_get_image_height(png, info));
    png_colorp colours = nullptr;
    int count = 0;
    // `colours` points into memory that libpng owns, so the entries are copied before the
    // structures are destroyed.
    png_get_PLTE(png, info, &colours, &count);
    image.palette.clear();
    for (int i = 0; i < count; ++i)
        image.palette.push_back({colours[i].red, colours[i].green, colours[i].blue});
    // Puts the unpacking into effect, so it must come before the first row is read.
    png_read_update_info(png, info);
    image.indices.assign(static_cast<std::size_t>(image.width * image.height), 0);
    for (int y = 0; y < image.height; ++y)
        png_read_row(png, &image.indices[static_cast<std::size_t>(y * image.width)], nullptr);
    png_read_end(png, nullptr);
    png_destroy_read_struct(&png, &info, nullptr);
    return true;
}
