#include "search.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <limits>
#include <memory>
#include <tuple>
#include <type_traits>

namespace levelcheck {

namespace {

constexpr int kFinishedValue = std::numeric_limits<int>::max();
// Enough different ways past one loss to get out of most dead ends.
constexpr std::size_t kMaxAlternatives = 5;

}  // namespace

JobResult lostResult(const LevelRun& run) {
    JobResult result{static_cast<int>(Standing::Lost), run.frame() - 1, run.score(), false};
    result.threatY = run.threatY();
    result.threatShownAt = run.firstFrameShowing(run.threatY());
    return result;
}

namespace {

// Plays the run on with the taps of `plan` still ahead, but stops as soon as
// it is back on the reference run's track (same state in the same frame),
// from frame `from` on: the rest of it is then the reference's, which finished.
JobResult playOnUntilRejoined(LevelRun& run, const TapPlan& plan, const std::vector<RunSignature>& reference,
                              int from, int limit) {
    auto next = std::lower_bound(plan.begin(), plan.end(), run.frame());
    while (run.frame() < limit) {
        const bool tap = next != plan.end() && *next == run.frame();
        if (tap) ++next;
        run.step(tap);
        const Standing standing = run.standing();
        if (standing == Standing::Lost) return lostResult(run);
        if (standing != Standing::Playing)
            return {static_cast<int>(standing), run.frame() - 1, run.score(), false};
        const auto frame = static_cast<std::size_t>(run.frame() - 1);
        if (run.frame() - 1 >= from && frame < reference.size() && run.signature().matches(reference[frame]))
            return {static_cast<int>(Standing::Finished), run.frame() - 1, run.score(), false};
    }
    return {static_cast<int>(Standing::Playing), run.frame(), run.score(), false};
}

// Plays the live run on from its frame with the taps of `plan` that are still
// ahead, until it is lost or finished or reaches frame `limit`.
JobResult playOn(LevelRun& run, const TapPlan& plan, int limit) {
    return playOnUntilRejoined(run, plan, {}, limit, limit);  // no reference: never rejoins
}

// How far a probe got: finished beats everything, then the later loss.
int survival(const JobResult& result) {
    if (result.childFailed) return -1;
    if (result.standing == static_cast<int>(Standing::Finished)) return kFinishedValue;
    return result.frame;
}

TapPlan withTap(TapPlan plan, int frame) {
    plan.insert(std::upper_bound(plan.begin(), plan.end(), frame), frame);
    return plan;
}

// A tap must keep the car going at least this much longer than the loss it avoids.
constexpr int kRealProgressFrames = 5;
// Losses this close together are the same loss met a little sooner or later.
constexpr int kSameLossFrames = 30;

// Survival values grouped: each value maps to the best value of its group,
// where a group is a run of values no more than kSameLossFrames apart.
std::vector<int> groupedSurvival(const std::vector<JobResult>& results) {
    std::vector<int> values;
    values.reserve(results.size());
    for (const JobResult& r : results) values.push_back(survival(r));
    std::vector<int> sorted = values;
    std::sort(sorted.begin(), sorted.end());
    sorted.erase(std::unique(sorted.begin(), sorted.end()), sorted.end());
    std::vector<int> groupBest(sorted.size());
    for (std::size_t i = sorted.size(); i-- > 0;) {
        const bool joinsNext = i + 1 < sorted.size() && sorted[i] != kFinishedValue &&
                               sorted[i + 1] != kFinishedValue &&
                               sorted[i + 1] - sorted[i] <= kSameLossFrames;
        groupBest[i] = joinsNext ? groupBest[i + 1] : sorted[i];
    }
    for (int& v : values)
        v = groupBest[static_cast<std::size_t>(std::lower_bound(sorted.begin(), sorted.end(), v) -
                                               sorted.begin())];
    return values;
}

struct Stretch {
    int value;
    int score;   // the best score inside it
    int length;  // of the longest run with that score
    int middle;  // the tap frame in the middle of that run: the most room on both sides
};

// The runs of neighbouring candidates that get equally far, best first.
std::vector<int> bestStretches(const std::vector<JobResult>& results, int firstFrame, int mustBeat) {
    const std::vector<int> values = groupedSurvival(results);
    std::vector<Stretch> stretches;
    for (std::size_t i = 0; i < results.size();) {
        std::size_t j = i;
        while (j < results.size() && values[j] == values[i]) ++j;
        if (values[i] > mustBeat) {
            Stretch best{values[i], std::numeric_limits<int>::min(), 0, 0};
            for (std::size_t k = i; k < j;) {
                std::size_t m = k;
                while (m < j && results[m].score == results[k].score) ++m;
                const int length = static_cast<int>(m - k);
                if (std::tie(results[k].score, length) > std::tie(best.score, best.length))
                    best = {values[i], results[k].score, length,
                            firstFrame + static_cast<int>(k) + length / 2};
                k = m;
            }
            stretches.push_back(best);
        }
        i = j;
    }
    std::sort(stretches.begin(), stretches.end(), [](const Stretch& a, const Stretch& b) {
        return std::tie(a.value, a.score, a.length) > std::tie(b.value, b.score, b.length);
    });
    std::vector<int> frames;
    for (const Stretch& s : stretches) {
        if (frames.size() == kMaxAlternatives) break;
        frames.push_back(s.middle);
    }
    return frames;
}

}  // namespace

JobResult playPlan(const RunSetup& setup, int level, const TapPlan& plan, int maxFrames) {
    LevelRun run(setup, level);
    return playOn(run, plan, maxFrames);
}

Searcher::Searcher(RunSetup setup, int level, ChildPool& pool, SearchOptions options)
    : m_setup(std::move(setup)), m_level(level), m_pool(&pool), m_options(options) {}

JobResult Searcher::probeFromHere(LevelRun& run, const TapPlan& later, int limit) const {
    return m_pool->run(1, [&](std::size_t) { return playOn(run, later, limit); }).front();
}

void Searcher::advanceTo(LevelRun& run, int frame, const TapPlan& plan) const {
    while (run.frame() < frame && run.standing() == Standing::Playing)
        run.step(std::binary_search(plan.begin(), plan.end(), run.frame()));
}

// Tap frames from `from` up to the frame the car is lost in without a tap,
// ranked by how much further each gets; only those that get past that loss.
// The line (at `from`, with the taps of `plan` behind it) is left at the first
// frame tried, which is no later than any frame it ranks.
std::vector<Searcher::Candidate> Searcher::rankCandidates(std::unique_ptr<LevelRun>& line,
                                                          const TapPlan& plan, int from, int lostAt) {
    if (lostAt < from) return {};
    const int limit = std::min(m_options.maxFrames, lostAt + m_options.horizon);
    int first = std::max(from, lostAt - m_options.tapWindow);
    for (;;) {
        // No candidate taps before `first`: the frames up to it are played once here, not in every try.
        if (line->frame() > first) {
            line.reset();  // one run at a time
            line = std::make_unique<LevelRun>(m_setup, m_level);
        }
        advanceTo(*line, first, plan);
        LevelRun& run = *line;
        const auto count = static_cast<std::size_t>(lostAt - first) + 1;
        const std::vector<JobResult> results = m_pool->run(
            count, [&](std::size_t i) { return playOn(run, {first + static_cast<int>(i)}, limit); }, {},
            // A worker plays the frames up to each of its taps once, not each of its tries.
            [&](std::size_t i) { advanceTo(run, first + static_cast<int>(i), plan); });
        std::vector<int> ranked = bestStretches(results, first, lostAt + kRealProgressFrames);
        if (std::getenv("LEVEL_CHECK_DEBUG")) {
            std::fprintf(stderr, "decision from %d lost %d first %d:", from, lostAt, first);
            for (std::size_t i = 0; i < results.size(); ++i)
                std::fprintf(stderr, " %d:%d", first + static_cast<int>(i), survival(results[i]));
            std::fprintf(stderr, "\n ranked:");
            for (int r : ranked) std::fprintf(stderr, " %d", r);
            std::fprintf(stderr, "\n");
        }
        if (!ranked.empty() || first == from) {
            std::vector<Candidate> candidates;
            candidates.reserve(ranked.size());
            for (const int frame : ranked)
                candidates.push_back({frame, results[static_cast<std::size_t>(frame - first)]});
            return candidates;
        }
        first = from;  // an earlier tap may be the way
    }
}

std::optional<Solution> Searcher::findSolution() {
    std::vector<Decision> stack;
    TapPlan plan;
    auto line = std::make_unique<LevelRun>(m_setup, m_level);
    int from = 0;
    // What the line comes to without another tap, when the try of the tap just taken already played
    // it to its end: a probe from here would play the same frames again, on its own.
    std::optional<JobResult> known;
    for (;;) {
        const JobResult base = known ? *known : probeFromHere(*line, {}, m_options.maxFrames);
        if (base.childFailed) return std::nullopt;
        if (base.standing == static_cast<int>(Standing::Finished))
            return Solution{plan, base.frame, base.score};
        std::vector<Candidate> alternatives;
        if (base.standing == static_cast<int>(Standing::Lost))
            alternatives = rankCandidates(line, plan, from, base.frame);
        const Candidate* taken = nullptr;
        if (!alternatives.empty()) {
            stack.push_back({from, std::move(alternatives), 1});
            taken = &stack.back().alternatives.front();
        } else {
            while (!stack.empty() && stack.back().next >= stack.back().alternatives.size()) stack.pop_back();
            if (stack.empty() || ++m_backtracks > m_options.maxBacktracks) return std::nullopt;
            Decision& decision = stack.back();
            plan.resize(stack.size() - 1);
            line.reset();  // one run at a time
            line = std::make_unique<LevelRun>(m_setup, m_level);
            advanceTo(*line, decision.frame, plan);
            taken = &decision.alternatives[decision.next++];
        }
        const int tapAt = taken->frame;
        // A try that stopped at its horizon still playing says nothing of what follows.
        const bool ended =
            !taken->tried.childFailed && taken->tried.standing != static_cast<int>(Standing::Playing);
        known = ended ? std::optional<JobResult>(taken->tried) : std::nullopt;
        advanceTo(*line, tapAt, plan);
        plan.push_back(tapAt);
        line->step(true);
        line->step(false);
        from = tapAt + kTapFrames;
        if (line->standing() == Standing::Finished) return Solution{plan, line->frame() - 1, line->score()};
    }
}

// From the live run in the frame after the tap before (`earliest`): what the tap avoids and when it
// first shows, and whether a tap made a reaction after that leads blind into something unseen.
void Searcher::measureReaction(LevelRun& run, int earliest, int latest, TapWindow& window) const {
    const int limit = m_options.maxFrames;
    const JobResult threat = probeFromHere(run, {}, limit);
    if (threat.childFailed || threat.standing != static_cast<int>(Standing::Lost)) return;
    window.hasThreat = true;
    window.threatAt = threat.frame;
    window.threatShownAt = threat.threatShownAt;
    const int prompt =
        std::clamp(threat.threatShownAt + kPromptTapFrames, earliest, std::max(earliest, latest));
    window.promptFrame = prompt;
    const JobResult led = probeFromHere(run, {prompt}, limit);
    if (led.childFailed || led.standing != static_cast<int>(Standing::Lost) || led.threatShownAt <= prompt)
        return;
    // Something that was not on screen yet: fine if a player still has time to answer it once it shows.
    const int first = std::max(led.threatShownAt + kReactionFrames, prompt + kTapFrames);
    window.ledInto = {led.threatShownAt, led.frame};
    if (first <= led.frame) {
        const auto count = static_cast<std::size_t>(led.frame - first) + 1;
        const SharedInts answered(1, 0);  // one answer that gets past it is enough
        const std::vector<JobResult> answers = m_pool->run(
            count,
            [&](std::size_t k) {
                const JobResult answer = playOn(run, {prompt, first + static_cast<int>(k)},
                                                std::min(limit, led.frame + m_options.horizon));
                if (survival(answer) > led.frame + kRealProgressFrames) answered[0] = 1;
                return answer;
            },
            [&](std::size_t) { return answered[0].load() == 0; },
            [&](std::size_t k) { advanceTo(run, first + static_cast<int>(k), {prompt}); });
        for (const JobResult& answer : answers)
            if (survival(answer) > led.frame + kRealProgressFrames) return;
    }
    window.promptBlind = true;
}

// From the line at the frame after the tap before: tap i's window, the others kept.
TapWindow Searcher::measureTap(LevelRun& line, const TapPlan& taps, std::size_t i,
                               const std::vector<RunSignature>& reference, int maxShift) const {
    const int at = taps[i];
    const int earliest = i == 0 ? 0 : taps[i - 1] + kTapFrames;
    const int latest = i + 1 < taps.size() ? taps[i + 1] - kTapFrames : m_options.maxFrames;
    const int low = std::max(earliest, at - maxShift);
    const int high = std::min(latest, at + maxShift);
    TapWindow window;
    window.frame = at;
    measureReaction(line, earliest, latest, window);
    advanceTo(line, low, taps);
    TapPlan others = taps;
    others.erase(others.begin() + static_cast<std::ptrdiff_t>(i));
    // The shifts nearest the tap first, a side at a time in turn. A window ends at its side's
    // first shift that fails, so the shifts beyond a failure are not played.
    std::vector<int> shifts;
    shifts.reserve(static_cast<std::size_t>(high - low));
    for (int d = 1; at - d >= low || at + d <= high; ++d) {
        if (at - d >= low) shifts.push_back(at - d);
        if (at + d <= high) shifts.push_back(at + d);
    }
    const SharedInts nearestFailure(2, std::numeric_limits<int>::max());  // earlier, later
    const auto side = [&](int shifted) { return shifted < at ? 0u : 1u; };
    const std::vector<JobResult> results = m_pool->run(
        shifts.size(),
        [&](std::size_t k) {
            const int shifted = shifts[k];
            // Both taps must be behind before the two runs can be the same again.
            const int rejoinFrom = std::max(at, shifted) + kTapFrames;
            const JobResult result = playOnUntilRejoined(line, withTap(others, shifted), reference,
                                                         rejoinFrom, m_options.maxFrames);
            if (result.standing != static_cast<int>(Standing::Finished))
                nearestFailure.lowerTo(side(shifted), std::abs(shifted - at));
            return result;
        },
        [&](std::size_t k) { return std::abs(shifts[k] - at) < nearestFailure[side(shifts[k])].load(); });
    std::vector<const JobResult*> byFrame(static_cast<std::size_t>(high - low) + 1, nullptr);
    for (std::size_t k = 0; k < shifts.size(); ++k)
        byFrame[static_cast<std::size_t>(shifts[k] - low)] = &results[k];
    const auto finishes = [&](int frame) {
        const JobResult* result = byFrame[static_cast<std::size_t>(frame - low)];
        return result && result->standing == static_cast<int>(Standing::Finished);
    };
    while (at - window.earlier - 1 >= low && finishes(at - window.earlier - 1)) ++window.earlier;
    while (at + window.later + 1 <= high && finishes(at + window.later + 1)) ++window.later;
    window.earlierBounded = at - window.earlier == earliest;
    window.laterBounded = at + window.later == latest;
    return window;
}

std::vector<TapWindow> Searcher::measureForgiveness(const Solution& solution, int maxShift) {
    const TapPlan& taps = solution.taps;
    std::vector<TapWindow> windows;
    std::vector<RunSignature> reference;
    {
        LevelRun run(m_setup, m_level);
        auto next = taps.begin();
        while (run.frame() <= solution.finishFrame && run.standing() == Standing::Playing) {
            const bool tap = next != taps.end() && *next == run.frame();
            if (tap) ++next;
            run.step(tap);
            reference.push_back(run.signature());
        }
    }
    // The taps are measured side by side, each in a process forked from one line at the frame after
    // the tap before. Each has a pool of every worker for its tries, and their tries take turns
    // for the places, so no more run at once than one pool would run, and a tap measured last
    // still has every core.
    const std::size_t count = taps.size();
    const int parallel = m_pool->parallel();
    const JobPlaces ownPlaces(parallel);
    const JobPlaces* places = m_pool->places() ? m_pool->places() : &ownPlaces;  // shared with other levels
    ChildPool tapPool = m_pool->resized(parallel);
    auto line = std::make_unique<LevelRun>(m_setup, m_level);
    const auto answers = tapPool.runAlong(
        count, [&](std::size_t i) { advanceTo(*line, i == 0 ? 0 : taps[i - 1] + kTapFrames, taps); },
        [&](std::size_t i) {
            ChildPool own = m_pool->resized(parallel, places);  // in this tap's process, from its settings
            m_pool = &own;
            const TapWindow window = measureTap(*line, taps, i, reference, maxShift);
            return std::string(reinterpret_cast<const char*>(&window), sizeof window);
        });
    static_assert(std::is_trivially_copyable_v<TapWindow>);
    for (std::size_t i = 0; i < count; ++i) {
        TapWindow window;
        window.frame = taps[i];
        if (answers[i] && answers[i]->size() == sizeof window)
            std::memcpy(&window, answers[i]->data(), sizeof window);
        windows.push_back(window);
    }
    return windows;
}

}  // namespace levelcheck
