#include "check_report.h"

#include <algorithm>
#include <cstdio>
#include <thread>

#include "ObstacleCatalogue.h"
#include "engine/files.h"
#include "engine/log.h"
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

    ChildPool pool(setup.jobs > 0 ? setup.jobs : hardwareJobs(), setup.run.settingsDir, setup.scratchDir);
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
