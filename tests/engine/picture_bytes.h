// Picture files made byte by byte for the tests of picture headers: real,
// decodable PNGs of any size (grey, stored without compression), and headers
// that claim a size with nothing behind them.
#pragma once

#include <cstdint>
#include <string>

namespace picture_bytes {

inline std::uint32_t crc32(const std::string& bytes) {
    std::uint32_t crc = 0xFFFFFFFFu;
    for (const char c : bytes) {
        crc ^= static_cast<std::uint8_t>(c);
        for (int bit = 0; bit < 8; ++bit) crc = (crc >> 1) ^ (0xEDB88320u & (0u - (crc & 1u)));
    }
    return ~crc;
}

inline std::string bigEndian(std::uint32_t value, int bytes = 4) {
    std::string out;
    for (int i = bytes - 1; i >= 0; --i) out += static_cast<char>((value >> (8 * i)) & 0xFFu);
    return out;
}

inline std::string chunk(const std::string& type, const std::string& data) {
    return bigEndian(static_cast<std::uint32_t>(data.size())) + type + data + bigEndian(crc32(type + data));
}

inline std::string pngSignature() {
    return std::string("\x89PNG\r\n\x1a\n", 8);
}

// Width, height, 8-bit grey, deflate, adaptive filters, not interlaced.
inline std::string ihdr(std::uint32_t width, std::uint32_t height) {
    return chunk("IHDR", bigEndian(width) + bigEndian(height) + std::string("\x08\x00\x00\x00\x00", 5));
}

// A zlib stream of stored (uncompressed) deflate blocks.
inline std::string storedZlib(const std::string& raw) {
    std::string out("\x78\x01", 2);
    std::size_t at = 0;
    do {
        const std::size_t count = std::min<std::size_t>(raw.size() - at, 65535);
        const bool last = at + count == raw.size();
        out += static_cast<char>(last ? 1 : 0);
        out += static_cast<char>(count & 0xFF);
        out += static_cast<char>(count >> 8);
        out += static_cast<char>(~count & 0xFF);
        out += static_cast<char>((~count >> 8) & 0xFF);
        out += raw.substr(at, count);
        at += count;
    } while (at < raw.size());
    std::uint32_t a = 1, b = 0;
    for (const char c : raw) {
        a = (a + static_cast<std::uint8_t>(c)) % 65521u;
        b = (b + a) % 65521u;
    }
    return out + bigEndian((b << 16) | a);
}

// A whole, decodable grey PNG.
inline std::string png(std::uint32_t width, std::uint32_t height) {
    std::string raw;
    for (std::uint32_t row = 0; row < height; ++row) raw += '\0' + std::string(width, '\x80');
    return pngSignature() + ihdr(width, height) + chunk("IDAT", storedZlib(raw)) + chunk("IEND", "");
}

// 47 bytes: the signature, a header claiming 65535 x 65535 and the start of
// the picture data. A decoder trusting it would allocate 17 GB.
inline std::string pngSizeBomb() {
    return pngSignature() + ihdr(65535, 65535) + chunk("IDAT", std::string("\x78\x9c", 2));
}

// The start of a JPEG: SOI, a JFIF segment, then a frame header of this size.
inline std::string jpegHeader(std::uint32_t width, std::uint32_t height) {
    return std::string("\xFF\xD8", 2) + "\xFF\xE0" + bigEndian(16, 2) +
           std::string("JFIF\0\x01\x01\0\0\x01\0\x01\0\0", 14) + "\xFF\xC0" + bigEndian(11, 2) + '\x08' +
           bigEndian(height, 2) + bigEndian(width, 2) + std::string("\x01\x01\x11\x00", 4);
}

}  // namespace picture_bytes
