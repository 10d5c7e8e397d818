// Picture files as they lie on the disk, before anything decodes them.
//
// The size a PNG (its IHDR chunk) or a JPEG (its frame header) claims is read
// from the file's own bytes, so a picture too large to hold in memory is
// refused before a decoder allocates its pixels: a header of a few dozen bytes
// can claim 65535 x 65535. Both backends load pictures through here. Not a
// decoder: what passes is decoded by the backend.
#pragma once

#include <cstddef>
#include <optional>
#include <string>

namespace engine {

// The largest picture the game will decode; the largest it ships is the
// 768 x 1024 screen art.
inline constexpr int kMaxPictureSide = 4096;
inline constexpr long long kMaxPicturePixels = 16LL << 20;  // 4096 x 4096
// A 4096 x 4096 picture stored without any compression fits in this.
inline constexpr std::size_t kMaxPictureFileBytes = 80u << 20;

struct PictureHeader {
    std::string format;  // "PNG" or "JPEG"
    int width = 0;
    int height = 0;
};

// The format and size the bytes claim, or nothing when they are neither a PNG
// nor a JPEG whose size can be read (a broken header, a size of 0).
std::optional<PictureHeader> readPictureHeader(const std::string& bytes);

// Why a picture of this size is refused, or "" when it may be decoded.
std::string pictureSizeRefusal(const PictureHeader& header);

// The bytes of a picture file that may be decoded, or nothing, with one log
// line naming the file and why: it cannot be read (missing, not a regular
// file, larger than kMaxPictureFileBytes), is no PNG or JPEG, or claims a size
// over the limits.
std::optional<std::string> readPictureFile(const std::string& fullPath);

}  // namespace engine
