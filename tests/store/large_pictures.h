#pragma once
// Pictures as large as phones and scanners make them, built here so no fixture file is needed: a
// 48-megapixel JPEG photo and an RGBA PNG of any size, the PNG streamed row by row so making it
// never needs the whole picture in memory.

#include <cstdint>
#include <string>

#include <zlib.h>

#include <QBuffer>
#include <QByteArray>
#include <QImage>
#include <QImageWriter>

namespace velmora::test {

// A photo-like JPEG: smooth colour gradients with some texture, at quality 90.
inline QByteArray photoJpeg(int width, int height) {
    QImage image(width, height, QImage::Format_RGB888);
    for (int y = 0; y < height; ++y) {
        uchar* row = image.scanLine(y);
        for (int x = 0; x < width; ++x) {
            row[3 * x] = uchar((x * 255) / width);
            row[3 * x + 1] = uchar((y * 255) / height);
            row[3 * x + 2] = uchar(((x ^ y) & 0x3F) + 96);
        }
    }
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    QImageWriter writer(&buffer, "jpeg");
    writer.setQuality(90);
    writer.write(image);
    return bytes;
}

namespace detail {
inline void appendChunk(QByteArray& png, const char* type, const std::string& data) {
    auto be32 = [&](std::uint32_t v) {
        const char b[4] = {char(v >> 24), char(v >> 16), char(v >> 8), char(v)};
        png.append(b, 4);
    };
    be32(std::uint32_t(data.size()));
    const qsizetype start = png.size();
    png.append(type, 4);
    png.append(data.data(), qsizetype(data.size()));
    be32(std::uint32_t(
        crc32(0, reinterpret_cast<const Bytef*>(png.constData() + start), uInt(4 + data.size()))));
}
} // namespace detail

// An 8-bit RGBA PNG of `width` x `height` with a diagonal pattern.
inline QByteArray hugePng(std::uint32_t width, std::uint32_t height) {
    QByteArray png("\x89PNG\r\n\x1a\n", 8);
    std::string header(13, '\0');
    for (int i = 0; i < 4; ++i) {
        header[std::size_t(i)] = char(width >> (24 - 8 * i));
        header[std::size_t(4 + i)] = char(height >> (24 - 8 * i));
    }
    header[8] = 8; // bits per sample
    header[9] = 6; // RGBA
    detail::appendChunk(png, "IHDR", header);

    z_stream z{};
    deflateInit(&z, 1);
    std::string compressed;
    std::string row(1 + std::size_t(width) * 4, '\0');
    char out[1 << 16];
    for (std::uint32_t y = 0; y <= height; ++y) {
        const bool last = y == height;
        if (!last)
            for (std::uint32_t x = 0; x < width; ++x) {
                char* p = &row[1 + std::size_t(x) * 4];
                p[0] = char((x + y) & 0xFF);
                p[1] = char(y >> 4);
                p[2] = char(x >> 4);
                p[3] = char(0xFF);
            }
        z.next_in = reinterpret_cast<Bytef*>(last ? nullptr : row.data());
        z.avail_in = last ? 0 : uInt(row.size());
        do {
            z.next_out = reinterpret_cast<Bytef*>(out);
            z.avail_out = sizeof out;
            deflate(&z, last ? Z_FINISH : Z_NO_FLUSH);
            compressed.append(out, sizeof out - z.avail_out);
        } while (z.avail_out == 0);
    }
    deflateEnd(&z);
    detail::appendChunk(png, "IDAT", compressed);
    detail::appendChunk(png, "IEND", {});
    return png;
}

} // namespace velmora::test
