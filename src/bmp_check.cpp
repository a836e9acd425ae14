#include "bmp_check.h"

#include <cstdint>
#include <cstdio>

namespace {

// The game's bitmaps are small, so larger ones are refused.
constexpr long max_side = 2048;

constexpr int file_header_size = 14;
constexpr long windows_info_size = 40;
constexpr long os2_info_size = 12;
constexpr int header_bytes = file_header_size + windows_info_size;

// The compressions the library decodes run-length.
constexpr long rle8 = 1;
constexpr long rle4 = 2;
constexpr int byte_eof = 0xff;
constexpr int word_eof = 0xffff;

long read_le(const unsigned char *const bytes, const int count) {
    unsigned long value = 0;
    for (int i = count - 1; i >= 0; i--)
        value = (value << 8) | bytes[i];
    return count == 4 ? static_cast<long>(static_cast<std::int32_t>(value)) : static_cast<long>(value);
}

// What the file says of itself, as the library reads it.
struct bmp_header {
    long info_size;
    long width;
    long height;
    long compression;
    unsigned long pixels_at;
};

bool read_header(FILE *const f, bmp_header &h) {
    unsigned char bytes[header_bytes] = {};
    const size_t got = std::fread(bytes, 1, sizeof bytes, f);
    if (got < file_header_size + 12 || bytes[0] != 'B' || bytes[1] != 'M')
        return false;
    h.pixels_at = static_cast<std::uint32_t>(read_le(bytes + 10, 4));
    h.info_size = read_le(bytes + 14, 4);
    if (h.info_size == windows_info_size && got == sizeof bytes) {
        h.width = read_le(bytes + 18, 4);
        h.height = read_le(bytes + 22, 4);
        h.compression = read_le(bytes + 30, 4);
        return true;
    }
    if (h.info_size == os2_info_size) {
        h.width = read_le(bytes + 18, 2);
        h.height = read_le(bytes + 20, 2);
        h.compression = 0;
        return true;
    }
    return false;
}

long file_size(FILE *const f) {
    if (std::fseek(f, 0, SEEK_END) != 0)
        return -1;
    return std::ftell(f);
}

// Walks a run-length stream the way the library's decoder does, byte for
// byte (past the end of the file it reads 255s), and answers whether every
// pixel it writes lies inside the picture.
class rle_walk {
public:
    rle_walk(FILE *const f, const long width, const long height, const bool four_bits)
        : file(f), width(width), line(height - 1), pos(0), four_bits(four_bits), inside(true) {}

    bool stays_inside() {
        bool end_of_picture = false;
        while (!end_of_picture && inside) {
            pos = 0;
            bool end_of_line = false;
            while (!end_of_line && !end_of_picture && inside) {
                const int count = next_count();
                const int value = next_value();
                if (count > 0)
                    write(count);
                else if (value == 0)
                    end_of_line = true;
                else if (value == 1)
                    end_of_picture = true;
                else if (value == 2)
                    displace();
                else
                    copy_absolute(value);
                if (pos - 1 > width)
                    end_of_line = true;
            }
            line--;
            if (line < 0)
                end_of_picture = true;
        }
        return inside;
    }

private:
    // The decoder keeps a count in a byte, where the end of the file reads
    // 255; its four-bit form keeps the value after it in a 16-bit word.
    int next_count() {
        const int c = std::fgetc(file);
        return c == EOF ? byte_eof : c;
    }

    int next_value() {
        const int c = std::fgetc(file);
        return c == EOF ? (four_bits ? word_eof : byte_eof) : c;
    }

    void write(const int count) {
        if (line < 0 || pos < 0 || pos + count > width)
            inside = false;
        pos += count;
    }

    void displace() {
        pos += next_count();
        line -= next_value();
    }

    // Eight-bit pixels come a byte each, padded to an even count; four-bit
    // ones come in little-endian words of four.
    void copy_absolute(const int count) {
        if (four_bits) {
            for (int i = 0; i < count; i += 4)
                if (std::fgetc(file) != EOF)
                    std::fgetc(file);
        } else {
            for (int i = 0; i < count + count % 2; i++)
                std::fgetc(file);
        }
        write(count);
    }

    FILE *const file;
    const long width;
    long line;
    long pos;
    const bool four_bits;
    bool inside;
};

// Where the library starts reading a run-length stream: after the colours
// that the header's offset leaves room for, if any.
unsigned long stream_start(const bmp_header &h) {
    const unsigned long after_header = file_header_size + windows_info_size;
    return h.pixels_at > after_header ? h.pixels_at : after_header;
}

bool pixels_are_safe(FILE *const f, const bmp_header &h) {
    if (h.compression != rle8 && h.compression != rle4)
        return true;
    if (std::fseek(f, static_cast<long>(stream_start(h)), SEEK_SET) != 0)
        return false;
    return rle_walk(f, h.width, h.height, h.compression == rle4).stays_inside();
}

}  // namespace

bool is_safe_bmp(const char *const file) {
    FILE *const f = std::fopen(file, "rb");
    if (f == nullptr)
        return false;
    bmp_header h{};
    const bool sized = read_header(f, h) && h.width >= 1 && h.width <= max_side && h.height >= 1 &&
                       h.height <= max_side;
    const long size = sized ? file_size(f) : -1;
    const bool safe = size >= 0 && h.pixels_at <= static_cast<unsigned long>(size) && pixels_are_safe(f, h);
    std::fclose(f);
    return safe;
}
