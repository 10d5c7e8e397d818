/*
 * Checks whether levels can be finished and how much room their taps leave, and turns the findings
 * into text. For one level it reads the file, collects rule breaks, searches for a tap sequence,
 * replays it from the start and, if asked, measures the window around its taps. Several levels can
 * run in child processes that share one set of job places: the request reaches a child on its
 * standard input and the report returns on its standard output. Both travel as raw bytes, so
 * encoder and decoder must handle the same fields in the same order.
 */
#include "check_report.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/mman.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <memory>
#include <thread>
#include <type_traits>
#include <utility>

#include "ObstacleCatalogue.h"
#include "engine/files.h"
#include "engine/log.h"
#include "engine/settings.h"
#include "fork_trim.h"
#include "level_rules.h"

extern char** environ;

namespace fs = std::filesystem;

namespace levelcheck {

namespace {

// What the game logs while it loads the level: any warning means an asset was refused.
std::vector<std::string> loadComplaints(const RunSetup& setup, int level) {
    std::vector<std::string> lines;
    // The sink stays in place while the LevelRun below is both built and destroyed, which is why
    // that has a block of its own.
    engine::setLogSink([&lines](engine::LogLevel logLevel, const std::string& line) {
        if (logLevel >= engine::LogLevel::Warning) lines.push_back("the game says: " + line);
    });
    { LevelRun run(setup, level); }
    // The old sink holds a reference to the local vector, so it has to be replaced before this
    // function returns.
    engine::setLogSink({});
    return lines;
}

void checkDesign(const LevelFile& file, LevelReport& report) {
    const bool hasCheckpoint = std::any_of(file.assets.begin(), file.assets.end(), [](const LevelAsset& a) {
        // A type the catalogue does not know gives null, which is tested before the effect is
        // read.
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
        // Reaching the limit on either side is enough, since the measuring stopped there and the
        // true width is unknown.
        const bool capped = w.earlier >= cap || w.later >= cap;
        if (w.width() < kNarrowestWindow && !capped) {
            std::snprintf(text, sizeof text, "tap %zu (frame %d): its window is %d frames, narrower than %d",
                          i + 1, w.frame, w.width(), kNarrowestWindow);
            problems.emplace_back(text);
        }
        // The two rules below are about what the tap avoids or leads into, so they are skipped for
        // a tap without a threat.
        if (!w.hasThreat) continue;
        // For a threat shown in frame 100 and a window whose last frame is 110, the player has 10
        // frames, and the tap is reported if that is below kReactionFrames. A window cut short by
        // the next tap or by the limit says nothing about the threat, so it is let through.
        if (w.lastFrame() < w.threatShownAt + kReactionFrames && !w.laterBounded && w.later < cap) {
            std::snprintf(
                text, sizeof text,
                "tap %zu (frame %d): what it avoids shows in frame %d, and its window closes %d frames "
                "after that, fewer than %d",
                i + 1, w.frame, w.threatShownAt, w.lastFrame() - w.threatShownAt, kReactionFrames);
            problems.emplace_back(text);
        }
        // A window marked promptBlind must carry ledInto, which the message reads.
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
    // Written to stderr because in a level's process the standard output carries the encoded
    // report, and extra text there would spoil it.
    if (std::getenv("LEVEL_CHECK_DEBUG")) std::fprintf(stderr, "%d libraries left out of forks\n", leftOut);
}

int hardwareJobs() {
    // The standard lets this call return 0 when the number of cores is unknown; two jobs are used
    // then.
    const unsigned cores = std::thread::hardware_concurrency();
    return cores == 0 ? 2 : static_cast<int>(cores);
}

}  // namespace

double LevelReport::seconds() const {
    // Frames count from 0 and run at 60 a second, so finishing in frame 3599 means 3600 frames, or
    // 60.0 s. Without a solution the length is 0.
    return solution ? (solution->finishFrame + 1) / 60.0 : 0.0;
}

int LevelReport::tightestWindow() const {
    // Zero stands for "no window yet", so the first width replaces it: widths 12, 7, 9 give 12, 7,
    // 7. With no windows the result stays 0.
    int tightest = 0;
    for (const TapWindow& w : windows) tightest = tightest == 0 ? w.width() : std::min(tightest, w.width());
    return tightest;
}

int LevelReport::medianWindow() const {
    if (windows.empty()) return 0;
    std::vector<int> widths;
    for (const TapWindow& w : windows) widths.push_back(w.width());
    std::sort(widths.begin(), widths.end());
    // With an even number of widths this is the upper of the two middle ones: 5, 7, 9, 11 gives 9.
    return widths[widths.size() / 2];
}

// Problems pile up in the report instead of stopping the check. It ends early in two cases only,
// when the level file is not found and when no solution turns up, because the later steps need
// both.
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
    // An assignment, so it must come before the checks below, which append to the same list.
    report.problems = file.problems;
    checkDesign(file, report);
    for (const std::string& line : loadComplaints(setup.run, level)) report.problems.push_back(line);

    // Zero or fewer jobs means one for each core. In a level's process setup.places is the set
    // shared with the other levels, which runLevelProcess fills in.
    ChildPool pool(setup.jobs > 0 ? setup.jobs : hardwareJobs(), setup.run.settingsDir, setup.scratchDir,
                   setup.places);
    Searcher searcher(setup.run, level, pool, setup.search);
    report.solution = searcher.findSolution();
    // Read before the solution is tested, so a failed search still reports its backtracks.
    report.backtracks = searcher.backtracks();
    if (!report.solution) {
        report.problems.push_back("no tap sequence that finishes the level was found");
        return report;
    }
    // The forked search and a run from scratch must agree frame for frame.
    const JobResult replayed = playPlan(setup.run, level, report.solution->taps, setup.search.maxFrames);
    // The outcome and the finishing frame must both match; finishing a frame earlier or later also
    // counts as a difference.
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
    // With a forgiveness of 0 nothing is measured, the windows stay empty and checkReactions has
    // nothing to go through.
    if (setup.forgiveness > 0)
        report.windows = searcher.measureForgiveness(*report.solution, setup.forgiveness);
    // The report and its own problem list are passed together. That works because checkReactions
    // reads only the windows while it appends to the problems.
    checkReactions(report, setup.forgiveness, report.problems);
    return report;
}

namespace {

// Numbers and strings one after the other, as a level's process hands its report back.
class ReportWriter {
  public:
    // Copies the value's bytes just as they lie in memory, so writer and reader must agree on the
    // type's size and layout. The assertion keeps out types such as strings and vectors, whose
    // bytes would be pointers.
    template <typename T>
    void put(const T& value) {
        static_assert(std::is_trivially_copyable_v<T>);
        m_bytes.append(reinterpret_cast<const char*>(&value), sizeof value);
    }
    // The length goes first, so a text may contain any byte, zero included. With an 8-byte size,
    // "ab" takes 10 bytes.
    void put(const std::string& text) {
        put(text.size());
        m_bytes += text;
    }
    // Moves the bytes out, so it is the last call on a writer.
    std::string take() { return std::move(m_bytes); }

  private:
    std::string m_bytes;
};

// Reads back what a ReportWriter wrote, front to back. It keeps only a reference, so the string
// must outlive it. A get that returns false may already have moved on past a length, so callers
// give up at the first failure.
class ReportReader {
  public:
    explicit ReportReader(const std::string& bytes) : m_bytes(bytes) {}
    template <typename T>
    bool get(T& value) {
        static_assert(std::is_trivially_copyable_v<T>);
        // m_at never passes the end, so the subtraction cannot wrap, and comparing the remainder
        // avoids an overflow in m_at + size.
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
        // Bounds the count before a caller resizes a vector by it: with 24 bytes left and 8 for
        // each item, a count above 3 is refused instead of causing a huge allocation.
        return get(count) && count <= (m_bytes.size() - m_at) / each;
    }
    // Bytes left over mean that the two sides disagree on the fields, so the decoders refuse them.
    bool atEnd() const { return m_at == m_bytes.size(); }

  private:
    const std::string& m_bytes;
    std::size_t m_at = 0;
};

}  // namespace

namespace {

// What a level's process is asked to check, as bytes.
std::string encodeRequest(const CheckSetup& setup, int level) {
    // The program path and the job places are not written: the child takes the places from an
    // inherited descriptor. A field added here has to be read at the same point in decodeRequest.
    ReportWriter out;
    out.put(level);
    out.put(setup.jobs);
    out.put(setup.forgiveness);
    out.put(setup.search);
    out.put(setup.run.searchPaths.size());
    for (const std::string& path : setup.run.searchPaths) out.put(path);
    out.put(setup.run.settingsDir);
    out.put(setup.scratchDir);
    return out.take();
}

std::optional<std::pair<CheckSetup, int>> decodeRequest(const std::string& bytes) {
    // The search options cross as one block of bytes, so they must not gain a member that owns
    // memory.
    static_assert(std::is_trivially_copyable_v<SearchOptions>);
    ReportReader in(bytes);
    CheckSetup setup;
    int level = 0;
    std::size_t count = 0;
    // A path takes at least the bytes of its length, which is what bounds the number of paths
    // here.
    if (!in.get(level) || !in.get(setup.jobs) || !in.get(setup.forgiveness) || !in.get(setup.search) ||
        !in.getCount(count, sizeof count))
        return std::nullopt;
    setup.run.searchPaths.resize(count);
    for (std::string& path : setup.run.searchPaths)
        if (!in.get(path)) return std::nullopt;
    if (!in.get(setup.run.settingsDir) || !in.get(setup.scratchDir) || !in.atEnd()) return std::nullopt;
    return std::make_pair(std::move(setup), level);
}

// One level being checked in a child. The index is the position in the list of levels, not the
// level's number, and a pid of -1 means that no child is running. The settings folder belongs to
// this child alone and is removed when it is done.
struct LevelProcess {
    std::size_t index = 0;
    pid_t pid = -1;
    int answerFd = -1;
    std::string answer;
    fs::path settingsDir;
};

// Starts the level program on level `index`, from a copy of the settings folder as it is now; no
// process (pid -1) when it could not be started.
LevelProcess startLevelProcess(const CheckSetup& setup, const JobPlaces& places, int level,
                               std::size_t index) {
    LevelProcess process;
    process.index = index;
    // Named after the index, so a level listed twice still gets two separate folders.
    process.settingsDir = fs::path(setup.scratchDir) / ("level-" + std::to_string(index));
    std::error_code ignored;
    fs::create_directories(process.settingsDir, ignored);
    const fs::path settings = fs::path(setup.run.settingsDir) / engine::SettingsStore::kFileName;
    if (fs::exists(settings, ignored))
        fs::copy_file(settings, process.settingsDir / engine::SettingsStore::kFileName, ignored);
    // The child is pointed at its own copy, so children running side by side do not share a
    // settings file.
    CheckSetup own = setup;
    own.run.settingsDir = process.settingsDir.string();

    // The request in a file of its own, read from the start: a process that dies before it reads
    // it leaves nobody writing into a closed pipe.
    const int request = ::memfd_create("wobbity-level-request", MFD_CLOEXEC);
    if (request < 0) return process;
    int answer[2];
    const std::string requestBytes = encodeRequest(own, level);
    // Writing leaves the offset at the end, and the child inherits that offset, so it is moved
    // back to 0. The pipe is made last, so on any failure here only the request has to be closed.
    if (!writeAll(request, requestBytes.data(), requestBytes.size()) || ::lseek(request, 0, SEEK_SET) != 0 ||
        ::pipe2(answer, O_CLOEXEC) != 0) {
        ::close(request);
        return process;
    }
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    // A descriptor duplicated this way stays open in the new program, while the originals close on
    // exec. A child thus keeps no write end of another child's pipe, which would hold back the end
    // of that answer.
    posix_spawn_file_actions_adddup2(&actions, request, STDIN_FILENO);
    posix_spawn_file_actions_adddup2(&actions, answer[1], STDOUT_FILENO);
    posix_spawn_file_actions_adddup2(&actions, places.fd(), kLevelProcessPlacesFd);
    std::string program = setup.levelProgram;
    std::string option = kLevelProcessOption;
    char* argv[] = {program.data(), option.data(), nullptr};
    pid_t pid = -1;
    // posix_spawn returns the error number itself rather than -1 with errno.
    const int failed = ::posix_spawn(&pid, program.c_str(), &actions, nullptr, argv, environ);
    // The parent's own ends go next. As long as it held the write end, the pipe would never report
    // its end, and the parent would wait for it forever.
    posix_spawn_file_actions_destroy(&actions);
    ::close(request);
    ::close(answer[1]);
    if (failed != 0) {
        ::close(answer[0]);
        return process;
    }
    process.pid = pid;
    process.answerFd = answer[0];
    return process;
}

// The process's report when it ended well; it is reaped either way.
std::optional<LevelReport> finishLevelProcess(LevelProcess& process) {
    ::close(process.answerFd);
    int status = 0;
    // A signal can interrupt the wait, which is then simply repeated; giving up would leave a
    // zombie.
    while (::waitpid(process.pid, &status, 0) < 0 && errno == EINTR) {
    }
    std::error_code ignored;
    // Only after the child has ended, as it may use the folder until then.
    fs::remove_all(process.settingsDir, ignored);
    // A child killed by a signal or ending with another code gives no report, whatever bytes it
    // sent before.
    if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) return std::nullopt;
    return decodeReport(process.answer);
}

}  // namespace

std::vector<LevelReport> checkLevels(const CheckSetup& setup, const std::vector<int>& levels) {
    const int jobs = setup.jobs > 0 ? setup.jobs : hardwareJobs();
    std::vector<std::optional<LevelReport>> reports(levels.size());
    if (jobs == 1 || levels.size() <= 1 || setup.levelProgram.empty()) {
        // Done once before the loop, ahead of the first child pool.
        leaveLibrariesOutOfForks();
        std::vector<LevelReport> inOrder;
        inOrder.reserve(levels.size());
        for (const int level : levels) inOrder.push_back(checkLevel(setup, level));
        return inOrder;
    }
    CheckSetup shared = setup;
    shared.jobs = jobs;  // every level's tries may take every place when the others are done
    const JobPlaces places(jobs);
    std::vector<LevelProcess> running;
    std::size_t next = 0;
    const auto atOnce = static_cast<std::size_t>(jobs);
    while (next < levels.size() || !running.empty()) {
        while (next < levels.size() && running.size() < atOnce) {
            // A child that cannot be started leaves its report empty, and the loop moves on to the
            // next level. The gap is turned into a problem at the end.
            LevelProcess started = startLevelProcess(shared, places, levels[next], next);
            ++next;
            if (started.pid < 0) {
                std::error_code ignored;
                fs::remove_all(started.settingsDir, ignored);
                continue;
            }
            running.push_back(std::move(started));
        }
        // Built anew in each round so that watched[i] belongs to running[i].
        std::vector<pollfd> watched;
        watched.reserve(running.size());
        for (const LevelProcess& process : running) watched.push_back({process.answerFd, POLLIN, 0});
        // The timeout of -1 waits until a child sends something or closes its end. After an
        // interruption the outer loop just starts again, with nothing lost.
        if (::poll(watched.data(), watched.size(), -1) < 0) {
            if (errno == EINTR) continue;
            // All are killed before the first is reaped, so no wait below depends on a child that
            // is still working. Their levels, and those not yet started, end up without a report.
            for (LevelProcess& process : running) ::kill(process.pid, SIGKILL);
            for (LevelProcess& process : running) finishLevelProcess(process);
            running.clear();
            break;
        }
        // Goes backwards, because erasing an entry shifts only those after it, which have been
        // handled already. A false from readSome is taken as the end of the answer, and only then
        // is the child reaped.
        for (std::size_t i = running.size(); i-- > 0;) {
            if (watched[i].revents == 0 || readSome(running[i].answerFd, running[i].answer)) continue;
            reports[running[i].index] = finishLevelProcess(running[i]);
            running.erase(running.begin() + static_cast<std::ptrdiff_t>(i));
        }
    }
    std::vector<LevelReport> inOrder;
    for (std::size_t i = 0; i < levels.size(); ++i) {
        // Children finish in any order, but the result follows the order of the levels asked for.
        // A report that carries another level's number is treated as missing.
        if (!reports[i] || reports[i]->level != levels[i]) {
            reports[i] = LevelReport{};
            reports[i]->level = levels[i];
            reports[i]->problems.emplace_back(
                "the check of this level ended without a report (its process died)");
        }
        inOrder.push_back(std::move(*reports[i]));
    }
    return inOrder;
}

int runLevelProcess(int requestFd, int answerFd, int placesFd) {
    std::string request;
    // Reads until the end of the request, since one read may return only part of it.
    while (readSome(requestFd, request)) {
    }
    std::optional<std::pair<CheckSetup, int>> asked = decodeRequest(request);
    const std::unique_ptr<JobPlaces> places = JobPlaces::adopt(placesFd);
    if (!asked || !places) {
        std::fprintf(stderr, "level_check: %s is only for the checker's own use\n", kLevelProcessOption);
        return 2;
    }
    CheckSetup& setup = asked->first;
    // The places are owned by this function and outlive the check, which only borrows them.
    setup.places = places.get();
    // The paths belong to the process-wide file utilities and must be set before checkLevel looks
    // up the level's file.
    engine::FileUtils::getInstance()->setSearchPaths(setup.run.searchPaths);
    leaveLibrariesOutOfForks();
    const std::string report = encodeReport(checkLevel(setup, asked->second));
    // Exits with 0 only when the whole report is written, since the parent discards the answer of
    // any other exit.
    return writeAll(answerFd, report.data(), report.size()) ? 0 : 1;
}

std::string encodeReport(const LevelReport& report) {
    ReportWriter out;
    out.put(report.level);
    out.put(report.backtracks);
    out.put(report.problems.size());
    for (const std::string& problem : report.problems) out.put(problem);
    // This flag tells the reader whether the solution's fields follow; without a solution the
    // windows come next.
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
    // A problem takes at least the bytes of its length, so that size bounds their number.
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
    // A window has a fixed size here, so the bound is exact and not merely a lower limit for each
    // item.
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
        // The windows may be missing altogether when forgiveness was not measured; the line then
        // shows just the tap and its time.
        if (i < report.windows.size()) {
            const TapWindow& w = report.windows[i];
            std::snprintf(line, sizeof line, ", %d%s earlier, %d%s later, window %d frames", w.earlier,
                          w.earlierBounded ? " (up to the tap before)" : "", w.later,
                          w.laterBounded ? " (up to the tap after)" : "", w.width());
            out += line;
            if (w.hasThreat) {
                // The signed number tells how long after the threat appears the window closes:
                // shown in frame 200 with a last frame of 212 it reads +12, and a negative one
                // means that it closes before the threat can be seen.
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
            // Both formats take the same two arguments in the same order, the level and the rules,
            // so one call serves for either.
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
    // The problems follow in a second pass, so that they do not break up the rows of the markdown
    // table.
    for (const LevelReport& r : reports) {
        for (const std::string& problem : r.problems)
            out += "level " + std::to_string(r.level) + ": " + problem + "\n";
    }
    return out;
}

}  // namespace levelcheck
