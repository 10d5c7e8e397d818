/*
 * Converts a Replay to line-based text and back, ranks two runs, and ties a run to the bytes of
 * its level file through a hash. Reading first checks the size and the closing hash, then sends
 * one LineReader through header, frames, taps and pauses, and path, in the order writeReplay puts
 * them out. The step count from the header bounds the later sections, so the header has to come
 * first. A reader stops at its first bad line and passes one message up. The caller's Replay is
 * filled after the whole text has passed.
 */
#include "Replay.h"

#include <charconv>
#include <cmath>
#include <cstdio>
#include <cstring>

#include "GameConstants.h"
#include "engine/files.h"
#include "engine/settings.h"

namespace {

constexpr std::string_view kMagic = "wobbity-replay";
// The space at the end belongs to the tag: the 16 hex digits follow it directly, and the length
// sum in readReplay counts on that.
constexpr std::string_view kCheckTag = "check fnv1a64 ";
// Points on the track: the levels are a few screens wide and some dozens high.
constexpr float kFarthestPoint = 1.0e6f;
constexpr float kLongestFrame = 1.0f;

// Reads a text line by line, numbering them, and takes words off the current line.
class LineReader {
  public:
    // Keeps views, not copies, so the text must outlive the reader and the words it hands out.
    explicit LineReader(std::string_view text) : m_text(text) {}

    // A last piece without a newline is left in place and not numbered, so a cut-off line counts
    // as missing while atEnd() stays false.
    bool next() {
        if (m_text.empty()) return false;
        const auto end = m_text.find('\n');
        if (end == std::string_view::npos) return false;  // every line ends with its newline
        m_line = m_text.substr(0, end);
        m_text.remove_prefix(end + 1);
        ++m_number;
        return true;
    }
    bool atEnd() const { return m_text.empty(); }
    int number() const { return m_number; }

    // The next word of the line (one space between words, none at the ends).
    bool word(std::string_view& out) {
        if (m_line.empty()) return false;
        const auto space = m_line.find(' ');
        out = m_line.substr(0, space);
        m_line = space == std::string_view::npos ? std::string_view() : m_line.substr(space + 1);
        // A trailing space fails at once, because nothing follows it. A double space fails one
        // call later, when the next word comes out empty.
        return !out.empty() && (space == std::string_view::npos || !m_line.empty());
    }
    bool lineDone() const { return m_line.empty(); }

    // from_chars skips no spaces, takes no plus sign and reports a value too big for T as an
    // error, so the range test sees a real value. The end test refuses leftovers such as the x in
    // "12x".
    template <typename T>
    bool number(T& out, T lowest, T highest, int base = 10) {
        std::string_view text;
        if (!word(text)) return false;
        // Base 16 is exempt because writeReplay pads the frame bits to eight digits: a frame time
        // of 0 is written 00000000.
        if (text.size() > 1 && text[0] == '0' && base == 10) return false;  // one way to write each number
        const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), out, base);
        return error == std::errc() && end == text.data() + text.size() && out >= lowest && out <= highest;
    }
    bool point(float& out) {
        std::string_view text;
        // strtof needs a terminated string and a word is a view into the text, so it is copied; 16
        // characters and the terminator fill the buffer. The longest coordinate written within the
        // bound, "-1000000.00", takes 11.
        if (!word(text) || text.size() > 16) return false;
        char buffer[17];
        std::memcpy(buffer, text.data(), text.size());
        buffer[text.size()] = '\0';
        char* end = nullptr;
        out = std::strtof(buffer, &end);
        // strtof also accepts "inf" and "nan", which the finite test turns away.
        return end == buffer + text.size() && std::isfinite(out) && std::fabs(out) <= kFarthestPoint;
    }
    bool keyword(std::string_view expected) {
        std::string_view text;
        return word(text) && text == expected;
    }

  private:
    std::string_view m_text;
    std::string_view m_line;
    int m_number = 0;
};

// Gives back false so a reader can report and fail in one return. The number is that of the last
// line taken; if the text ran out, it names the line before the missing one.
bool refuse(std::string& error, const LineReader& lines, const char* what) {
    error = "line " + std::to_string(lines.number()) + ": " + what;
    return false;
}

// One "NAME COUNT" line that opens a list, with at most `most` entries.
bool readCount(LineReader& lines, std::string_view name, long long most, long long& count) {
    // The cap is applied here, before the caller loops or reserves memory for that many entries.
    return lines.next() && lines.keyword(name) && lines.number(count, 0LL, most) && lines.lineDone();
}

bool readHeader(LineReader& lines, Replay& r, std::string& error) {
    int version = 0;
    // The version is read with a wide range and judged afterwards, so another format gets its own
    // message instead of "not a replay file".
    if (!lines.next() || !lines.keyword(kMagic) || !lines.number(version, 0, 1000000) || !lines.lineDone())
        return refuse(error, lines, "not a replay file");
    if (version != Replay::kFormatVersion) return refuse(error, lines, "a replay of another format version");
    if (!lines.next() || !lines.keyword("level") || !lines.number(r.level, 1, GameConstants::kLastLevel) ||
        !lines.lineDone())
        return refuse(error, lines, "expected \"level N\" (1 to 15)");
    std::string_view hash;
    if (!lines.next() || !lines.keyword("level-file") || !lines.keyword("fnv1a64") || !lines.word(hash) ||
        hash.size() != 16 || !lines.lineDone())
        return refuse(error, lines, "expected \"level-file fnv1a64 HASH\"");
    // Sixteen hex digits fill 64 bits exactly, so the value cannot overflow; the end test catches
    // a non-hex character among them.
    const auto parsed = std::from_chars(hash.data(), hash.data() + hash.size(), r.levelHash, 16);
    if (parsed.ec != std::errc() || parsed.ptr != hash.data() + hash.size())
        return refuse(error, lines, "the level file's hash is not 16 hex digits");
    if (!lines.next() || !lines.keyword("lives") || !lines.number(r.lives, 1, 1000) || !lines.lineDone())
        return refuse(error, lines, "expected \"lives N\"");
    std::string_view outcome;
    // The step count read here later limits the tap steps, the pause steps and the length of the
    // path.
    if (!lines.next() || !lines.keyword("result") || !lines.word(outcome) ||
        (outcome != "complete" && outcome != "failed") || !lines.number(r.score, 0, 1 << 30) ||
        !lines.number(r.steps, 0LL, Replay::kMostSteps) || !lines.lineDone())
        return refuse(error, lines, "expected \"result complete|failed SCORE STEPS\"");
    r.outcome = outcome == "complete" ? RunOutcome::Complete : RunOutcome::Failed;
    return true;
}

bool readFrames(LineReader& lines, Replay& r, std::string& error) {
    long long runs = 0;
    if (!readCount(lines, "frames", Replay::kMostFrames, runs))
        return refuse(error, lines, "expected \"frames COUNT\"");
    long long total = 0;
    for (long long i = 0; i < runs; ++i) {
        ReplayFrames run;
        if (!lines.next() || !lines.keyword("dt") || !lines.number(run.dtBits, 0u, 0xFFFFFFFFu, 16) ||
            !lines.number(run.count, 1u, static_cast<std::uint32_t>(Replay::kMostFrames)) ||
            !lines.lineDone())
            return refuse(error, lines, "expected \"dt BITS COUNT\"");
        float dt = 0.0f;
        // The bits are copied, not converted: 3c888889 becomes about 0.016667, a sixtieth of a
        // second. A NaN would pass both comparisons below, hence the finite test.
        std::memcpy(&dt, &run.dtBits, sizeof dt);
        if (!std::isfinite(dt) || dt < 0.0f || dt > kLongestFrame)
            return refuse(error, lines, "a frame time outside 0 to 1 s");
        total += run.count;
        // Tested after each run, so the total passes the limit by at most one run before reading
        // stops.
        if (total > Replay::kMostFrames) return refuse(error, lines, "too many frames");
        r.frames.push_back(run);
    }
    return true;
}

bool readTapsAndPauses(LineReader& lines, Replay& r, std::string& error) {
    long long taps = 0;
    if (!readCount(lines, "taps", static_cast<long long>(Replay::kMostTaps), taps))
        return refuse(error, lines, "expected \"taps COUNT\"");
    for (long long i = 0; i < taps; ++i) {
        long long step = 0;
        // The previous tap is the lower bound, so two taps at the same step pass, but 61 after 120
        // does not. ReplayDriver needs this order because its cursor moves forward only.
        const long long earliest = r.taps.empty() ? 0 : r.taps.back();
        if (!lines.next() || !lines.keyword("t") || !lines.number(step, earliest, r.steps) ||
            !lines.lineDone())
            return refuse(error, lines, "expected \"t STEP\", in order, within the run");
        r.taps.push_back(step);
    }
    long long pauses = 0;
    if (!readCount(lines, "pauses", static_cast<long long>(Replay::kMostPauses), pauses))
        return refuse(error, lines, "expected \"pauses COUNT\"");
    for (long long i = 0; i < pauses; ++i) {
        ReplayPause pause;
        const long long earliest = r.pauses.empty() ? 0 : r.pauses.back().step;
        if (!lines.next() || !lines.keyword("p") || !lines.number(pause.step, earliest, r.steps) ||
            !lines.number(pause.heldFrames, 0, Replay::kMostHeldFrames) || !lines.lineDone())
            return refuse(error, lines, "expected \"p STEP FRAMES\", in order, within the run");
        r.pauses.push_back(pause);
    }
    return true;
}

bool readPath(LineReader& lines, Replay& r, std::string& error) {
    long long points = 0;
    // The start counts as a point: 1963 steps allow 1964 points, and fewer are accepted. The cap
    // also bounds the reserve below.
    if (!readCount(lines, "path", r.steps + 1, points))
        return refuse(error, lines, "expected \"path COUNT\" (at most one point a step and the start)");
    r.path.reserve(static_cast<std::size_t>(points));
    for (long long i = 0; i < points; ++i) {
        engine::Vec2 p;
        if (!lines.next() || !lines.point(p.x) || !lines.point(p.y) || !lines.lineDone())
            return refuse(error, lines, "expected \"X Y\" (points)");
        r.path.push_back(p);
    }
    return true;
}

}  // namespace

// Adds up updates, not list entries: runs of 2000 and 21 frames give 2021.
long long Replay::frameCount() const {
    long long total = 0;
    for (const ReplayFrames& run : frames) total += run.count;
    return total;
}

// The xor comes before the multiplication, which is what makes this the 1a variant. The product
// wraps at 64 bits as part of the hash, and empty input gives the starting constant.
std::uint64_t fnv1a64(std::string_view bytes) {
    std::uint64_t hash = 0xcbf29ce484222325ULL;
    for (const char c : bytes) {
        // Where char is signed, a byte from 0x80 up would otherwise be sign-extended and flip the
        // upper bits of the hash.
        hash ^= static_cast<unsigned char>(c);
        hash *= 0x100000001b3ULL;
    }
    return hash;
}

// Always 16 lower-case digits: 255 gives 00000000000000ff. The check line is compared as text, so
// padding and case both matter.
std::string hex64(std::uint64_t value) {
    char text[17];
    std::snprintf(text, sizeof text, "%016llx", static_cast<unsigned long long>(value));
    return text;
}

std::string writeReplay(const Replay& r) {
    std::string out;
    out.reserve(256 + 16 * r.path.size() + 12 * (r.frames.size() + r.taps.size() + r.pauses.size()));
    char line[96];
    // snprintf returns the length the text needs, not what it stored, so each piece must fit the
    // buffer. The longest, the four header lines or a path line with two extreme floats, stay
    // under 90 characters.
    const auto add = [&out, &line](int length) { out.append(line, static_cast<std::size_t>(length)); };
    // The view's data can go to %s because it covers a whole literal, which ends in a terminator.
    add(std::snprintf(line, sizeof line, "%s %d\nlevel %d\nlevel-file fnv1a64 %s\nlives %d\n", kMagic.data(),
                      Replay::kFormatVersion, r.level, hex64(r.levelHash).c_str(), r.lives));
    add(std::snprintf(line, sizeof line, "result %s %d %lld\n",
                      r.outcome == RunOutcome::Complete ? "complete" : "failed", r.score, r.steps));
    add(std::snprintf(line, sizeof line, "frames %zu\n", r.frames.size()));
    for (const ReplayFrames& run : r.frames)
        add(std::snprintf(line, sizeof line, "dt %08x %u\n", static_cast<unsigned>(run.dtBits), run.count));
    add(std::snprintf(line, sizeof line, "taps %zu\n", r.taps.size()));
    for (long long step : r.taps) add(std::snprintf(line, sizeof line, "t %lld\n", step));
    add(std::snprintf(line, sizeof line, "pauses %zu\n", r.pauses.size()));
    for (const ReplayPause& p : r.pauses)
        add(std::snprintf(line, sizeof line, "p %lld %d\n", p.step, p.heldFrames));
    add(std::snprintf(line, sizeof line, "path %zu\n", r.path.size()));
    // Two decimals round the position: 153.604 is stored as 153.60, so a path read back may differ
    // slightly from the one in memory.
    for (const engine::Vec2& p : r.path)
        add(std::snprintf(line, sizeof line, "%.2f %.2f\n", static_cast<double>(p.x),
                          static_cast<double>(p.y)));
    // Taken before the tag is appended, so it covers the bytes up to the newline in front of the
    // tag, the same span readReplay hashes.
    const std::string check = hex64(fnv1a64(out));
    out += kCheckTag;
    out += check;
    out += '\n';
    return out;
}

bool readReplay(std::string_view text, Replay& replay, std::string& error) {
    // Cleared first, so a refused text leaves a default Replay and not the caller's old one.
    replay = Replay();
    const auto checkAt = text.rfind(kCheckTag);
    if (text.size() > Replay::kMostFileBytes) {
        error = "larger than " + std::to_string(Replay::kMostFileBytes) + " bytes";
        return false;
    }
    // The order counts: the tag must be found before its position is used, and the exact length is
    // settled before the digits are cut out. The 17 is 16 digits and the newline.
    if (checkAt == std::string_view::npos || (checkAt > 0 && text[checkAt - 1] != '\n') ||
        text.size() != checkAt + kCheckTag.size() + 17 || text.back() != '\n' ||
        text.substr(checkAt + kCheckTag.size(), 16) != hex64(fnv1a64(text.substr(0, checkAt)))) {
        error = "damaged or edited (its check line does not match its contents)";
        return false;
    }
    LineReader lines(text.substr(0, checkAt));
    // Filled apart from the caller's object, so a run that fails halfway does not reach it.
    Replay r;
    if (!readHeader(lines, r, error) || !readFrames(lines, r, error) || !readTapsAndPauses(lines, r, error) ||
        !readPath(lines, r, error))
        return false;
    if (!lines.atEnd()) {
        // Moves onto the surplus line so that the message carries its number and not that of the
        // last path line.
        lines.next();
        return refuse(error, lines, "more than a replay holds");
    }
    replay = std::move(r);
    return true;
}

// If the file cannot be read, replay keeps what it held; if its text is refused, readReplay has
// already cleared it.
bool loadReplayFile(const std::string& path, Replay& replay, std::string& error) {
    const std::optional<std::string> bytes = engine::FileUtils::readFile(path, Replay::kMostFileBytes);
    if (!bytes) {
        error = path + ": cannot be read";
        return false;
    }
    if (!readReplay(*bytes, replay, error)) {
        error = path + ": " + error;
        return false;
    }
    return true;
}

// A full tie gives false, so the standing run stays. A complete run with 10 points beats a failed
// one with 2000; at equal points, 1963 steps beat 2000.
bool isBetterRun(const Replay& candidate, const Replay& standing) {
    const bool finished = candidate.outcome == RunOutcome::Complete;
    if (finished != (standing.outcome == RunOutcome::Complete)) return finished;
    if (candidate.score != standing.score) return candidate.score > standing.score;
    return candidate.steps < standing.steps;
}

// Hashes the raw bytes, so even a changed space in the file gives another hash. Not found and not
// readable both give nothing.
std::optional<std::uint64_t> levelFileHash(int level) {
    char name[32];
    std::snprintf(name, sizeof name, "LevelData%d.xml", level);
    const std::string path = engine::FileUtils::getInstance()->fullPathForFilename(name);
    if (path.empty()) return std::nullopt;
    const std::optional<std::string> bytes = engine::FileUtils::readFile(path, 4u << 20);
    if (!bytes) return std::nullopt;
    return fnv1a64(*bytes);
}

bool matchesLevelFile(const Replay& replay, std::string& error) {
    return matchesLevelHash(replay, levelFileHash(replay.level), error);
}

// A missing hash counts as a mismatch. The error is written on failure and left alone on a match.
bool matchesLevelHash(const Replay& replay, std::optional<std::uint64_t> hash, std::string& error) {
    if (hash && *hash == replay.levelHash) return true;
    error = "it was recorded on another version of LevelData" + std::to_string(replay.level) +
            ".xml (fnv1a64 " + hex64(replay.levelHash) + ", the file here is " +
            (hash ? hex64(*hash) : std::string("missing")) + "); it will not play";
    return false;
}

// Joins the path without creating the folder.
std::string replayFolder() {
    return engine::SettingsStore::getInstance()->getDirectory() + "/replays";
}

std::string bestReplayPath(int level) {
    return replayFolder() + "/level" + std::to_string(level) + ".best";
}

std::string lastReplayPath(int level) {
    return replayFolder() + "/level" + std::to_string(level) + ".last";
}
