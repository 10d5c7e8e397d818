/*
 * Turns trace records into lines of JSON and appends them to a file. After install(), the engine's
 * sink asks the director for the frame count and game time, formatTraceRecord builds one complete
 * line, and write() puts it out and flushes it. The append functions share one output string and
 * only add to its end, so the order of calls is the order of the text. The sink holds a pointer to
 * its TraceFile, so uninstall() has to come before that object is destroyed.
 */
#include "trace_writer.h"

#include <cerrno>
#include <charconv>
#include <cmath>
#include <cstring>
#include <type_traits>

#include "engine/director.h"
#include "engine/log.h"
#include "number_text.h"

namespace desktop {

namespace {
// Length of the UTF-8 sequence starting at s[i], or 0 when it is not valid UTF-8.
std::size_t utf8Length(const std::string& s, std::size_t i) {
    // Plain char may be signed, and then a byte such as 0xC3 would compare as negative in the
    // range tests below.
    const auto byte = [&](std::size_t k) { return static_cast<unsigned char>(s[k]); };
    const unsigned char lead = byte(i);
    std::size_t length = 0;
    std::uint32_t lowest = 0;
    // 0x80 to 0xBF only continue a sequence, and 0xC0 and 0xC1 could only begin overlong ones, so
    // they all end in the last branch.
    if (lead >= 0xC2 && lead <= 0xDF) {
        length = 2;
        lowest = 0x80;
    } else if (lead >= 0xE0 && lead <= 0xEF) {
        length = 3;
        lowest = 0x800;
    } else if (lead >= 0xF0 && lead <= 0xF4) {
        length = 4;
        lowest = 0x10000;
    } else {
        return 0;
    }
    // Must come before the loop, which reads up to length - 1 bytes past the lead.
    if (i + length > s.size()) return 0;
    // Drops the length marker from the lead byte: for two bytes the mask is 0x1F. C3 A9 gives 3,
    // then (3 << 6) | 0x29 = 0xE9.
    std::uint32_t code = lead & (0x7Fu >> length);
    for (std::size_t k = 1; k < length; ++k) {
        if ((byte(i + k) & 0xC0) != 0x80) return 0;
        code = (code << 6) | (byte(i + k) & 0x3Fu);
    }
    // Overlong forms, UTF-16 surrogates and code points past U+10FFFF are not UTF-8.
    if (code < lowest || (code >= 0xD800 && code <= 0xDFFF) || code > 0x10FFFF) return 0;
    return length;
}

template <typename T>
void appendShortest(std::string& out, T value) {
#ifdef __EMSCRIPTEN__
    cli::appendShortestNumber(out, value);  // the same text, without to_chars
#else
    char buffer[64];
    // to_chars writes no terminating zero, so the text is appended by its two ends.
    const auto [end, ec] = std::to_chars(buffer, buffer + sizeof buffer, value);
    if (ec == std::errc()) out.append(buffer, end);
#endif
}

// Game time is a sum of float frame times: microseconds are all it means.
void appendSeconds(std::string& out, double seconds) {
    // A tiny negative time rounds to -0.0, which compares equal to 0.0 and is replaced so that the
    // line never says "-0".
    const double rounded = std::round(seconds * 1e6) / 1e6;
    appendJsonNumber(out, rounded == 0.0 ? 0.0 : rounded);
}

void appendValue(std::string& out, const engine::TraceValue& value) {
    std::visit(
        [&out](const auto& v) {
            using T = std::decay_t<decltype(v)>;
            // The branches are chosen at compile time for each alternative. Whatever is not one of
            // the four single values is taken as a list with size() and value_type, so a new
            // single-value type needs its own branch.
            if constexpr (std::is_same_v<T, bool>) {
                out += v ? "true" : "false";
            } else if constexpr (std::is_same_v<T, long long>) {
                out += std::to_string(v);
            } else if constexpr (std::is_same_v<T, double>) {
                appendJsonNumber(out, v);
            } else if constexpr (std::is_same_v<T, std::string>) {
                appendJsonString(out, v);
            } else {
                out += '[';
                for (std::size_t i = 0; i < v.size(); ++i) {
                    if (i > 0) out += ',';
                    if constexpr (std::is_same_v<typename T::value_type, double>) {
                        appendJsonNumber(out, v[i] == 0.0 ? 0.0 : v[i]);  // no "-0"
                    } else {
                        out += std::to_string(v[i]);
                    }
                }
                out += ']';
            }
        },
        value);
}
}  // namespace

void appendJsonString(std::string& out, const std::string& s) {
    static const char kHex[] = "0123456789abcdef";
    out += '"';
    for (std::size_t i = 0; i < s.size();) {
        const auto c = static_cast<unsigned char>(s[i]);
        if (c >= 0x80) {
            const std::size_t length = utf8Length(s, i);
            if (length == 0) {
                out += "\\ufffd";
                ++i;
            } else {
                out.append(s, i, length);
                i += length;
            }
            continue;
        }
        ++i;
        switch (c) {
            case '"':
                out += "\\\"";
                break;
            case '\\':
                out += "\\\\";
                break;
            case '\n':
                out += "\\n";
                break;
            case '\r':
                out += "\\r";
                break;
            case '\t':
                out += "\\t";
                break;
            default:
                if (c < 0x20 || c == 0x7F) {
                    out += "\\u00";
                    out += kHex[c >> 4];
                    out += kHex[c & 0x0F];
                } else {
                    out += static_cast<char>(c);
                }
        }
    }
    out += '"';
}

void appendJsonNumber(std::string& out, double value) {
    if (!std::isfinite(value)) {
        out += "null";
        return;
    }
    // Most numbers in records started as floats (volumes, positions): a float
    // that was widened to double reads best in the float's own shortest form.
    const auto narrow = static_cast<float>(value);
    // A value that survives the trip through float was exact as one: 0.1f widened is
    // 0.10000000149011612 but is written 0.1. Other values keep their double digits.
    if (static_cast<double>(narrow) == value) {
        appendShortest(out, narrow);
    } else {
        appendShortest(out, value);
    }
}

// Fields follow in the order given, after the three fixed ones; a repeated name is written again,
// not merged.
std::string formatTraceRecord(std::uint64_t frame, double gameSeconds, const std::string& ev,
                              const engine::TraceFields& fields) {
    std::string line = "{\"frame\":" + std::to_string(frame) + ",\"t\":";
    appendSeconds(line, gameSeconds);
    line += ",\"ev\":";
    appendJsonString(line, ev);
    for (const auto& [name, value] : fields) {
        line += ',';
        appendJsonString(line, name);
        line += ':';
        appendValue(line, value);
    }
    line += "}\n";
    return line;
}

TraceFile::~TraceFile() {
    if (m_file) std::fclose(m_file);
}

bool TraceFile::open(const std::string& path, std::string& error) {
    m_file = std::fopen(path.c_str(), "w");
    if (!m_file) {
        error = "--trace: cannot write '" + path + "': " + std::strerror(errno);
        return false;
    }
    return true;
}

void TraceFile::write(const std::string& line) {
    if (!m_file || m_failed) return;
    // fputs may only fill the buffer, so a full disk often shows up first in the flush. It also
    // stops at a zero byte, which is harmless for formatted records because appendJsonString
    // escapes zeros.
    if (std::fputs(line.c_str(), m_file) < 0 || std::fflush(m_file) != 0) {
        m_failed = true;  // one warning, not one per record
        engine::logWarning("trace: cannot write any more records: %s", std::strerror(errno));
    }
}

void TraceFile::install() {
    // The director is asked when a record arrives, not at installation, so each line carries the
    // moment of its own event.
    engine::setTraceSink([this](const std::string& ev, const engine::TraceFields& fields) {
        const engine::Director* director = engine::Director::getInstance();
        write(formatTraceRecord(director->getTotalFrames(), director->getTotalTime(), ev, fields));
    });
}

void TraceFile::uninstall() {
    engine::setTraceSink({});
}

}  // namespace desktop
