/*
 * Reads, checks and writes the board file of best runs. writeBoard() and readBoard() turn entries
 * into text and back, with a hash over the text as the last line. read() adds the test against the
 * disk, keeping an entry only if stands() finds its replay in agreement. bestScores() and
 * addVerifiedRun() both build on read(), so what is shown and what is written back have passed the
 * same tests. A lock file covers the whole of an update.
 */
#include "leaderboard.h"

#include <algorithm>
#include <charconv>
#include <cstdio>
#include <string_view>

#include "GameConstants.h"
#include "Replay.h"
#include "engine/durable_file.h"
#include "engine/files.h"
#include "engine/log.h"

namespace desktop {

namespace {
constexpr std::string_view kMagic = "wobbity-leaderboard 2\n";
constexpr std::string_view kCheckTag = "check fnv1a64 ";
constexpr std::size_t kMostFileBytes = 64u << 10;

// Takes one word off the front of line, along with the space after it. The whole word must be a
// number: "12x", an empty word, a value too large for T and a decimal with a leading zero such as
// "007" are refused, while "0" passes. On failure line is left as it was.
template <typename T>
bool readNumber(std::string_view& line, T& out, int base = 10) {
    const auto space = line.find(' ');
    const std::string_view word = line.substr(0, space);
    if (word.empty() || (base == 10 && word.size() > 1 && word[0] == '0')) return false;
    const auto [end, error] = std::from_chars(word.data(), word.data() + word.size(), out, base);
    if (error != std::errc() || end != word.data() + word.size()) return false;
    line = space == std::string_view::npos ? std::string_view() : line.substr(space + 1);
    return true;
}

bool readEntry(std::string_view line, BoardEntry& entry) {
    if (line.substr(0, 4) != "run ") return false;
    line.remove_prefix(4);
    if (!readNumber(line, entry.level) || !readNumber(line, entry.score) || !readNumber(line, entry.steps))
        return false;
    // The hash is the last field and is written with its leading zeros, hence the fixed length and
    // no ban on zeros in base 16.
    if (line.size() != 16 || !readNumber(line, entry.replayHash, 16) || !line.empty()) return false;
    // readNumber() lets a minus sign through, so negative values are stopped here.
    return entry.level >= 1 && entry.level <= GameConstants::kLastLevel && entry.score >= 0 &&
           entry.steps >= 0;
}
}  // namespace

std::string writeBoard(const std::vector<BoardEntry>& entries) {
    std::string out(kMagic);
    char line[96];
    for (const BoardEntry& e : entries) {
        // The longest line is 66 characters (level and score 11 each, steps 20, hash 16, the rest
        // fixed), so 96 leaves room.
        std::snprintf(line, sizeof line, "run %d %d %lld %s\n", e.level, e.score, e.steps,
                      hex64(e.replayHash).c_str());
        out += line;
    }
    // The hash covers everything written so far, the format line included. readBoard() hashes the
    // same stretch, so nothing may be added between this and the check line.
    const std::string check = hex64(fnv1a64(out));
    out += kCheckTag;
    out += check;
    out += '\n';
    return out;
}

bool readBoard(const std::string& text, std::vector<BoardEntry>& entries, std::string& error) {
    entries.clear();
    const std::string_view all(text);
    const auto checkAt = all.rfind(kCheckTag);
    // Tested before the check line, so a file of another format gets its own message and is not
    // reported as damaged.
    if (all.substr(0, kMagic.size()) != kMagic) {
        error = "not a board of verified runs (another format, or written by an older game)";
        return false;
    }
    // The check line must end the file: after the tag come exactly 17 characters, 16 of hash and a
    // newline. Anything appended changes the size and is refused.
    if (checkAt == std::string_view::npos || all.size() != checkAt + kCheckTag.size() + 17 ||
        all.back() != '\n' ||
        all.substr(checkAt + kCheckTag.size(), 16) != hex64(fnv1a64(all.substr(0, checkAt)))) {
        error = "edited by hand or damaged (its check line does not match its contents)";
        return false;
    }
    std::string_view body = all.substr(kMagic.size(), checkAt - kMagic.size());
    // A board with no runs has an empty body and is valid.
    while (!body.empty()) {
        const auto end = body.find('\n');
        BoardEntry entry;
        if (end == std::string_view::npos || !readEntry(body.substr(0, end), entry) ||
            entries.size() > static_cast<std::size_t>(GameConstants::kLastLevel)) {
            error = "line " + std::to_string(entries.size() + 2) + " is not \"run LEVEL SCORE STEPS HASH\"";
            // One bad line refuses the whole board; the caller never gets the part read before it.
            entries.clear();
            return false;
        }
        entries.push_back(entry);
        body.remove_prefix(end + 1);
    }
    return true;
}

Leaderboard::Leaderboard(std::string folder) : m_folder(std::move(folder)) {}

std::string Leaderboard::path() const {
    return m_folder + "/" + kFileName;
}

// An entry stands while its replay is there and says what the entry says.
bool Leaderboard::stands(const BoardEntry& entry) const {
    const std::string replayPath = m_folder + "/replays/level" + std::to_string(entry.level) + ".best";
    const char* refusal = nullptr;
    std::string detail;
    std::optional<std::string> bytes;
    if (engine::FileUtils::getInstance()->isFileExist(replayPath))
        bytes = engine::FileUtils::readFile(replayPath, Replay::kMostFileBytes);
    Replay replay;
    if (!bytes) {
        refusal = "has no replay";
    } else if (fnv1a64(*bytes) != entry.replayHash) {
        // The hash ties the entry to the exact bytes of the replay, so a newer replay saved for
        // the same level makes the old entry fall.
        refusal = "is not the run its replay holds";
    } else if (!readReplay(*bytes, replay, detail) || replay.level != entry.level ||
               replay.outcome != RunOutcome::Complete || replay.score != entry.score ||
               replay.steps != entry.steps) {
        refusal = "does not match its replay";
    } else if (!matchesLevelFile(replay, detail)) {
        refusal = "was made on another version of its level";
    }
    if (!refusal) return true;
    engine::logWarning("%s: the run of %d points on level %d %s (%s); it is not shown", path().c_str(),
                       entry.score, entry.level, refusal, replayPath.c_str());
    return false;
}

std::vector<BoardEntry> Leaderboard::read() const {
    std::vector<BoardEntry> entries;
    // A missing file is simply an empty board, with no warning.
    if (!engine::FileUtils::getInstance()->isFileExist(path())) return entries;
    const std::optional<std::string> text = engine::FileUtils::readFile(path(), kMostFileBytes);
    std::string error;
    if (!text || !readBoard(*text, entries, error)) {
        engine::logWarning("%s is refused: %s", path().c_str(), text ? error.c_str() : "it cannot be read");
        return {};
    }
    std::vector<BoardEntry> standing;
    for (const BoardEntry& entry : entries) {
        const bool duplicate = std::any_of(standing.begin(), standing.end(),
                                           [&entry](const BoardEntry& e) { return e.level == entry.level; });
        // Only entries that already stand count as duplicates: if the first one for a level fails,
        // a later one still gets its chance. A duplicate is dropped without a warning, since
        // stands() is not called for it.
        if (!duplicate && stands(entry)) standing.push_back(entry);
    }
    std::stable_sort(standing.begin(), standing.end(),
                     [](const BoardEntry& a, const BoardEntry& b) { return a.score > b.score; });
    return standing;
}

std::vector<int> Leaderboard::bestScores() const {
    std::vector<int> scores;
    for (const BoardEntry& entry : read()) {
        // read() gives the highest scores first, so stopping at kShown keeps the best.
        if (scores.size() == kShown) break;
        scores.push_back(entry.score);
    }
    return scores;
}

bool Leaderboard::addVerifiedRun(const BoardEntry& entry) const {
    // Held from the read to the write: otherwise two games saving at once could each write a board
    // without the other's run.
    const engine::FileLock lock(path() + ".lock");
    std::string reason = "another game holds " + path() + ".lock";
    if (lock.isHeld()) {
        // Entries that no longer stand are left out of the new file. A refused board reads as
        // empty, and the file is then replaced by one holding just this run.
        std::vector<BoardEntry> entries = read();
        // The new run replaces its level's entry whatever the two scores are; no comparison is
        // made here.
        std::erase_if(entries, [&entry](const BoardEntry& e) { return e.level == entry.level; });
        entries.push_back(entry);
        // The sort is stable and the new run was added last, so at equal scores it ranks below the
        // older ones.
        std::stable_sort(entries.begin(), entries.end(),
                         [](const BoardEntry& a, const BoardEntry& b) { return a.score > b.score; });
        if (engine::writeFileDurably(path(), writeBoard(entries), reason)) return true;
    }
    engine::logWarning("cannot put the run of level %d on the leaderboard: %s", entry.level, reason.c_str());
    return false;
}

}  // namespace desktop
