// The level checker's search: which taps finish a level, and how forgiving
// each of them is. Everything is played by the real game code (LevelRun);
// trying a tap forks the run at the frame it is in (ChildPool).
#pragma once

#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "child_pool.h"
#include "level_run.h"

namespace levelcheck {

// Frames at which a tap begins, rising, at least two apart (a tap's touch
// ends in the frame after it begins, as in a wobbity script).
using TapPlan = std::vector<int>;
inline constexpr int kTapFrames = 2;

// A player's reaction: every tap's window stays open this long after what it avoids first shows,
// and a tap made this soon after it shows must not lead blind into something unseen.
inline constexpr int kReactionFrames = 18;
inline constexpr int kPromptTapFrames = 12;
// The narrowest window a shipped level may ask for.
inline constexpr int kNarrowestWindow = 15;

struct SearchOptions {
    int maxFrames = 150 * 60;  // give up on a run that has not finished by then
    // A tap is looked for in this many frames before the car would be lost
    // without it (all of them when that finds nothing better).
    int tapWindow = 240;
    // Candidates are compared by how long they last up to this many frames
    // past the loss they avoid.
    int horizon = 300;
    int maxBacktracks = 200;
};

struct Solution {
    TapPlan taps;
    int finishFrame = 0;  // the frame in which the level-complete flow began
    int score = 0;
};

// Where one tap of a solution may move to, the others staying put.
struct TapWindow {
    int frame = 0;
    int earlier = 0;  // frames it may come earlier and still finish
    int later = 0;
    bool earlierBounded = false;  // stopped by the previous tap or the start, not by a failure
    bool laterBounded = false;
    int width() const { return earlier + later + 1; }
    int lastFrame() const { return frame + later; }

    // What the tap avoids: the frame the car is lost in without it, and the first frame whose
    // picture showed it below the HUD plates.
    bool hasThreat = false;
    int threatAt = 0;
    int threatShownAt = 0;
    // A tap made kPromptTapFrames after that (or as soon as it can be): when it is lost to
    // something not yet on screen then, when that shows and when it is met; blind when no tap a
    // reaction after it shows gets past it.
    int promptFrame = 0;
    struct Led {
        int shownAt = 0;
        int lostAt = 0;
    };
    std::optional<Led> ledInto;
    bool promptBlind = false;
};

// A lost run's answer, with what it was lost to.
JobResult lostResult(const LevelRun& run);

// Plays a plan from the level's start in this process; what became of it.
JobResult playPlan(const RunSetup& setup, int level, const TapPlan& plan, int maxFrames);

class Searcher {
  public:
    Searcher(RunSetup setup, int level, ChildPool& pool, SearchOptions options);

    std::optional<Solution> findSolution();
    // For each tap of a finishing plan; shifts are tried up to maxShift frames each way.
    std::vector<TapWindow> measureForgiveness(const Solution& solution, int maxShift);

    int backtracks() const { return m_backtracks; }

  private:
    // A tap frame the search may take, with what its try came to.
    struct Candidate {
        int frame;
        JobResult tried;
    };
    struct Decision {
        int frame;                            // the first frame a tap could begin in
        std::vector<Candidate> alternatives;  // best first
        std::size_t next;                     // the alternative to try after the current one
    };

    // In a child: plays the live run on with the taps of `later` until it is lost or finished or
    // reaches frame `limit`.
    JobResult probeFromHere(LevelRun& run, const TapPlan& later, int limit) const;
    std::vector<Candidate> rankCandidates(std::unique_ptr<LevelRun>& line, const TapPlan& plan, int from,
                                          int lostAt);
    void measureReaction(LevelRun& run, int earliest, int latest, TapWindow& window) const;
    TapWindow measureTap(LevelRun& line, const TapPlan& taps, std::size_t i,
                         const std::vector<RunSignature>& reference, int maxShift) const;
    void advanceTo(LevelRun& run, int frame, const TapPlan& plan) const;

    RunSetup m_setup;
    int m_level;
    ChildPool* m_pool;  // a tap's process measures with a pool of its own
    SearchOptions m_options;
    int m_backtracks = 0;
};

}  // namespace levelcheck
