#include "check_report.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <thread>
#include <type_traits>

#include "ObstacleCatalogue.h"
#include "engine/files.h"
#include "engine/log.h"
#include "engine/settings.h"
#include "fork_trim.h"
#include "level_rules.h"

namespace levelcheck {

namespace {

// What the game logs while it loads the level: any warning means an asset was refused.
std::vector<std::string> loadComplaints(const RunSetup& setup, int level) {
    std::vector<std::string> lines;
    engine::setLogSink([&lines](engine::LogLevel logLevel, const std::string& line) {
        if (logLevel >= engine::LogLevel::Warning) lines.push_back("the game says: " + line);
    });
    { LevelRun run(setup, level); }
    engine::setLogSink({});
    return lines;
}

void checkDesign(const LevelFile& file, LevelReport& report) {
    const bool hasCheckpoint = std::any_of(file.assets.begin(), file.assets.end(), [](const LevelAsset& a) {
        const ObstacleKind* kind = ObstacleCatalogue::find(a.type);
        return a.assetType == "Obstacle" && kind && kind->effect == ObstacleEffect::Checkpoint;
    });
    if (report.level >= kFirstLevelWithCheckpoint && !hasCheckpoint)
        report.problems.push_back("levels from " + std::to_string(kFirstLevelWithCheckpoint) +
                                  " on have at least one checkpoint (type 27)");
}

// The rules that let a player who sees only the screen and needs a reaction time make every tap.
// A side measured up to the limit (`cap`) may be wider still, so it breaks no rule.
void checkReactions(const LevelReport& report, int cap, std::vector<std::string>& problems) {
    char text[200];
    for (std::size_t i = 0; i < report.windows.size(); ++i) {
        const TapWindow& w = report.windows[i];
        const bool capped = w.earlier >= cap || w.later >= cap;
        if (w.width() < kNarrowestWindow && !capped) {
            std::snprintf(text, sizeof text, "tap %zu (frame %d): its window is %d frames, narrower than %d",
                          i + 1, w.frame, w.width(), kNarrowestWindow);
            problems.emplace_back(text);
        }
        if (!w.hasThreat) continue;
        if (w.lastFrame() < w.threatShownAt + kReactionFrames && !w.laterBounded && w.later < cap) {
            std::snprintf(
                text, sizeof text,
                "tap %zu (frame %d): what it avoids shows in frame %d, and its window closes %d frames "
                "after that, fewer than %d",
                i + 1, w.frame, w.threatShownAt, w.lastFrame() - w.threatShownAt, kReactionFrames);
            problems.emplace_back(text);
        }
        if (w.promptBlind) {
            std::snprintf(text, sizeof text,
                          "tap %zu (frame %d): a tap in frame %d leads blind into what shows in frame %d and "
                          "ends the run in frame %d",
                          i + 1, w.frame, w.promptFrame, w.ledInto->shownAt, w.ledInto->lostAt);
            problems.emplace_back(text);
        }
    }
}

void leaveLibrariesOutOfForks() {
    const int leftOut = leaveOutOfForks();
    if (std::getenv("LEVEL_CHECK_DEBUG")) std::fprintf(stderr, "%d libraries left out of forks\n", leftOut);
}

int hardwareJobs() {
    const unsigned cores = std::thread::hardware_concurrency();
    return cores == 0 ? 2 : static_cast<int>(cores);
}

}  // namespace

double LevelReport::seconds() const {
    return solution ? (solution->finishFrame + 1) / 60.0 : 0.0;
}

int LevelReport::tightestWindow() const {
    int tightest = 0;
    for (const TapWindow& w : windows) tightest = tightest == 0 ? w.width() : std::min(tightest, w.width());
    return tightest;
}

int LevelReport::medianWindow() const {
    if (windows.empty()) return 0;
    std::vector<int> widths;
    for (const TapWindow& w : windows) widths.push_back(w.width());
    std::sort(widths.begin(), widths.end());
    return widths[widths.size() / 2];
}

LevelReport checkLevel(const CheckSetup& setup, int level) {
    LevelReport report;
    report.level = level;
    const std::string name = "LevelData" + std::to_string(level) + ".xml";
    const std::string path = engine::FileUtils::getInstance()->fullPathForFilename(name);
    if (path.empty()) {
        report.problems.push_back(name + " is in none of the search paths");
        return report;
    }
    const LevelFile file = readLevelFile(path);
    report.problems = file.problems;
    checkDesign(file, report);
    for (const std::string& line : loadComplaints(setup.run, level)) report.problems.push_back(line);

    ChildPool pool(setup.jobs > 0 ? setup.jobs : hardwareJobs(), setup.run.settingsDir, setup.scratchDir,
                   setup.places);
    Searcher searcher(setup.run, level, pool, setup.search);
    report.solution = searcher.findSolution();
    report.backtracks = searcher.backtracks();
    if (!report.solution) {
        report.problems.push_back("no tap sequence that finishes the level was found");
        return report;
    }
    // The forked search and a run from scratch must agree frame for frame.
    const JobResult replayed = playPlan(setup.run, level, report.solution->taps, setup.search.maxFrames);
    if (replayed.standing != static_cast<int>(Standing::Finished) ||
        replayed.frame != report.solution->finishFrame)
        report.problems.push_back("the solution does not replay the same from the start");
    const double seconds = report.seconds();
    if (seconds < kShortestLevelSeconds || seconds > kLongestLevelSeconds) {
        char text[96];
        std::snprintf(text, sizeof text, "the level lasts %.1f s; shipped levels last %.0f to %.0f s",
                      seconds, kShortestLevelSeconds, kLongestLevelSeconds);
        report.problems.emplace_back(text);
    }
    if (setup.forgiveness > 0)
        report.windows = searcher.measureForgiveness(*report.solution, setup.forgiveness);
    checkReactions(report, setup.forgiveness, report.problems);
    return report;
}

std::vector<LevelReport> checkLevels(const CheckSetup& setup, const std::vector<int>& levels) {
    const int jobs = setup.jobs > 0 ? setup.jobs : hardwareJobs();
    const auto sideBySide = std::min(levels.size(), static_cast<std::size_t>(jobs / kJobsPerLevel));
    std::vector<LevelReport> reports;
    if (sideBySide <= 1) {
        leaveLibrariesOutOfForks();
        for (const int level : levels) reports.push_back(checkLevel(setup, level));
        return reports;
    }
    const JobPlaces places(jobs);
    ChildPool pool(static_cast<int>(sideBySide), setup.run.settingsDir, setup.scratchDir);
    // Each level's process is forked from this one directly: a fork, and every fault after it, costs
    // the kernel more for each process above it (a mapping keeps a link to each forebear's copy).
    const auto answers = pool.runAlong(
        levels.size(), [](std::size_t) {},
        [&](std::size_t i) {
            // In the level's process, which keeps its settings in a copy of its own. The libraries are
            // left out of its forks only: it launches the level itself.
            leaveLibrariesOutOfForks();
            CheckSetup own = setup;
            own.run.settingsDir = engine::SettingsStore::getInstance()->getDirectory();
            own.places = &places;
            return encodeReport(checkLevel(own, levels[i]));
        });
    for (std::size_t i = 0; i < levels.size(); ++i) {
        std::optional<LevelReport> report = answers[i] ? decodeReport(*answers[i]) : std::nullopt;
        if (!report) {
            report = LevelReport{};
            report->level = levels[i];
            report->problems.emplace_back(
                "the check of this level ended without a report (its process died)");
        }
        reports.push_back(std::move(*report));
    }
    return reports;
}

namespace {

// Numbers and strings one after the other, as a level's process hands its report back.
class ReportWriter {
  public:
    template <typename T>
    void put(const T& value) {
        static_assert(std::is_trivially_copyable_v<T>);
        m_bytes.append(reinterpret_cast<const char*>(&value), sizeof value);
    }
    void put(const std::string& text) {
        put(text.size());
        m_bytes += text;
    }
    std::string take() { return std::move(m_bytes); }

  private:
    std::string m_bytes;
};

class ReportReader {
  public:
    explicit ReportReader(const std::string& bytes) : m_bytes(bytes) {}
    template <typename T>
    bool get(T& value) {
        static_assert(std::is_trivially_copyable_v<T>);
        if (m_bytes.size() - m_at < sizeof value) return false;
        std::memcpy(&value, m_bytes.data() + m_at, sizeof value);
        m_at += sizeof value;
        return true;
    }
    bool get(std::string& text) {
        std::size_t size = 0;
        if (!get(size) || m_bytes.size() - m_at < size) return false;
        text = m_bytes.substr(m_at, size);
        m_at += size;
        return true;
    }
    // A count of things of at least `each` bytes that the rest can hold.
    bool getCount(std::size_t& count, std::size_t each) {
        return get(count) && count <= (m_bytes.size() - m_at) / each;
    }
    bool atEnd() const { return m_at == m_bytes.size(); }

  private:
    const std::string& m_bytes;
    std::size_t m_at = 0;
};

}  // namespace

std::string encodeReport(const LevelReport& report) {
    ReportWriter out;
    out.put(report.level);
    out.put(report.backtracks);
    out.put(report.problems.size());
    for (const std::string& problem : report.problems) out.put(problem);
    out.put(report.solution.has_value());
    if (report.solution) {
        out.put(report.solution->finishFrame);
        out.put(report.solution->score);
        out.put(report.solution->taps.size());
        for (const int tap : report.solution->taps) out.put(tap);
    }
    out.put(report.windows.size());
    for (const TapWindow& window : report.windows) out.put(window);
    return out.take();
}

std::optional<LevelReport> decodeReport(const std::string& bytes) {
    ReportReader in(bytes);
    LevelReport report;
    std::size_t count = 0;
    if (!in.get(report.level) || !in.get(report.backtracks) || !in.getCount(count, sizeof count))
        return std::nullopt;
    report.problems.resize(count);
    for (std::string& problem : report.problems)
        if (!in.get(problem)) return std::nullopt;
    bool solved = false;
    if (!in.get(solved)) return std::nullopt;
    if (solved) {
        Solution& solution = report.solution.emplace();
        if (!in.get(solution.finishFrame) || !in.get(solution.score) || !in.getCount(count, sizeof(int)))
            return std::nullopt;
        solution.taps.resize(count);
        for (int& tap : solution.taps)
            if (!in.get(tap)) return std::nullopt;
    }
    if (!in.getCount(count, sizeof(TapWindow))) return std::nullopt;
    report.windows.resize(count);
    for (TapWindow& window : report.windows)
        if (!in.get(window)) return std::nullopt;
    if (!in.atEnd()) return std::nullopt;
    return report;
}

std::string formatTaps(const LevelReport& report) {
    std::string out;
    if (!report.solution) return out;
    char line[160];
    for (std::size_t i = 0; i < report.solution->taps.size(); ++i) {
        const int frame = report.solution->taps[i];
        std::snprintf(line, sizeof line, "level %d tap %zu: frame %d (%.2f s)", report.level, i + 1, frame,
                      frame / 60.0);
        out += line;
        if (i < report.windows.size()) {
            const TapWindow& w = report.windows[i];
            std::snprintf(line, sizeof line, ", %d%s earlier, %d%s later, window %d frames", w.earlier,
                          w.earlierBounded ? " (up to the tap before)" : "", w.later,
                          w.laterBounded ? " (up to the tap after)" : "", w.width());
            out += line;
            if (w.hasThreat) {
                std::snprintf(
                    line, sizeof line,
                    "; avoids what shows in frame %d (%+d) and is met in frame %d; a tap in frame %d %s",
                    w.threatShownAt, w.lastFrame() - w.threatShownAt, w.threatAt, w.promptFrame,
                    w.promptBlind ? "leads blind into something"
                                  : (w.ledInto ? "meets something new in time" : "sees what it leads into"));
                out += line;
            }
        }
        out += "\n";
    }
    return out;
}

std::string formatReport(const std::vector<LevelReport>& reports, bool markdown) {
    std::string out;
    char line[256];
    if (markdown) {
        out +=
            "| Level | Length (s) | Taps | Tightest window (frames) | Median window (frames) | Points | "
            "Rules |\n";
        out += "|---:|---:|---:|---:|---:|---:|---|\n";
    }
    for (const LevelReport& r : reports) {
        const std::string rules = r.problems.empty() ? "ok" : std::to_string(r.problems.size()) + " broken";
        if (!r.solution) {
            std::snprintf(line, sizeof line,
                          markdown ? "| %d | - | - | - | - | - | %s |\n" : "level %d: NOT FINISHED (%s)\n",
                          r.level, rules.c_str());
        } else if (markdown) {
            std::snprintf(line, sizeof line, "| %d | %.1f | %zu | %d | %d | %d | %s |\n", r.level,
                          r.seconds(), r.solution->taps.size(), r.tightestWindow(), r.medianWindow(),
                          r.solution->score, rules.c_str());
        } else {
            std::snprintf(
                line, sizeof line,
                "level %d: %.1f s, %zu taps, tightest window %d frames, median %d, %d points, rules %s\n",
                r.level, r.seconds(), r.solution->taps.size(), r.tightestWindow(), r.medianWindow(),
                r.solution->score, rules.c_str());
        }
        out += line;
    }
    for (const LevelReport& r : reports) {
        for (const std::string& problem : r.problems)
            out += "level " + std::to_string(r.level) + ": " + problem + "\n";
    }
    return out;
}

}  // namespace levelcheck
