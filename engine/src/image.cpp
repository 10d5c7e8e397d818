#include "engine/image.h"

#include <cstdint>

#include "engine/files.h"
#include "engine/log.h"

namespace engine {

namespace {

constexpr char kPngSignature[] = "\x89PNG\r\n\x1a\n";
constexpr std::size_t kPngSignatureBytes = 8;

std::uint32_t bigEndian32(const std::string& bytes, std::size_t at) {
    std::uint32_t value = 0;
    for (std::size_t i = 0; i < 4; ++i) value = (value << 8) | static_cast<std::uint8_t>(bytes[at + i]);
    return value;
}

unsigned bigEndian16(const std::string& bytes, std::size_t at) {
    return (static_cast<unsigned>(static_cast<std::uint8_t>(bytes[at])) << 8) |
           static_cast<std::uint8_t>(bytes[at + 1]);
}

unsigned byteAt(const std::string& bytes, std::size_t at) {
    return static_cast<std::uint8_t>(bytes[at]);
}

// The signature, then the IHDR chunk: length, "IHDR", width, height (big-endian).
std::optional<PictureHeader> pngHeader(const std::string& bytes) {
    if (bytes.size() < 24 || bytes.compare(12, 4, "IHDR") != 0) return std::nullopt;
    const std::uint32_t width = bigEndian32(bytes, 16);
    const std::uint32_t height = bigEndian32(bytes, 20);
    // PNG allows up to 2^31 - 1 a side; clamp so the size always fits an int.
    const auto side = [](std::uint32_t v) { return static_cast<int>(v > 0x7fffffffu ? 0x7fffffffu : v); };
    if (width == 0 || height == 0) return std::nullopt;
    return PictureHeader{"PNG", side(width), side(height)};
}

// Start of frame markers: C0 to CF, less DHT (C4), JPG (C8) and DAC (CC).
bool isStartOfFrame(unsigned marker) {
    return marker >= 0xC0 && marker <= 0xCF && marker != 0xC4 && marker != 0xC8 && marker != 0xCC;
}

// Walks the segments after the start of image up to the first frame header;
// the picture data (after SOS) is never reached for a well-formed file.
std::optional<PictureHeader> jpegHeader(const std::string& bytes) {
    std::size_t at = 2;
    while (at < bytes.size()) {
        if (byteAt(bytes, at) != 0xFF) return std::nullopt;
        while (at < bytes.size() && byteAt(bytes, at) == 0xFF) ++at;  // fill bytes
        if (at >= bytes.size()) return std::nullopt;
        const unsigned marker = byteAt(bytes, at++);
        if ((marker >= 0xD0 && marker <= 0xD7) || marker == 0x01) continue;  // no length
        if (marker == 0xD9 || marker == 0xDA || at + 2 > bytes.size()) return std::nullopt;
        const unsigned length = bigEndian16(bytes, at);
        if (length < 2) return std::nullopt;
        if (isStartOfFrame(marker)) {
            // Length, precision, height, width.
            if (length < 7 || at + 7 > bytes.size()) return std::nullopt;
            const int height = static_cast<int>(bigEndian16(bytes, at + 3));
            const int width = static_cast<int>(bigEndian16(bytes, at + 5));
            if (width == 0 || height == 0) return std::nullopt;  // a height given later (DNL) is not read
            return PictureHeader{"JPEG", width, height};
        }
        at += length;
    }
    return std::nullopt;
}

}  // namespace

std::optional<PictureHeader> readPictureHeader(const std::string& bytes) {
    if (bytes.size() >= kPngSignatureBytes && bytes.compare(0, kPngSignatureBytes, kPngSignature) == 0) {
        return pngHeader(bytes);
    }
    if (bytes.size() >= 2 && byteAt(bytes, 0) == 0xFF && byteAt(bytes, 1) == 0xD8) return jpegHeader(bytes);
    return std::nullopt;
}

std::string pictureSizeRefusal(const PictureHeader& header) {
    const long long pixels = static_cast<long long>(header.width) * header.height;
    if (header.width <= kMaxPictureSide && header.height <= kMaxPictureSide && pixels <= kMaxPicturePixels) {
        return "";
    }
    return std::to_string(header.width) + " x " + std::to_string(header.height) +
           " pixels is over the limit (" + std::to_string(kMaxPictureSide) + " x " +
           std::to_string(kMaxPictureSide) + ")";
}

std::optional<std::string> readPictureFile(const std::string& fullPath) {
    std::optional<std::string> bytes = FileUtils::readFile(fullPath, kMaxPictureFileBytes);
    if (!bytes) return std::nullopt;  // the file utilities have said why
    const std::optional<PictureHeader> header = readPictureHeader(*bytes);
    if (!header) {
        logError("pictures: cannot decode %s: not a PNG or JPEG picture whose size can be read",
                 fullPath.c_str());
        return std::nullopt;
    }
    const std::string refusal = pictureSizeRefusal(*header);
    if (!refusal.empty()) {
        logError("pictures: refusing %s: %s", fullPath.c_str(), refusal.c_str());
        return std::nullopt;
    }
    return bytes;
}

}  // namespace engine
