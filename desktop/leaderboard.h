// The local leaderboard: the best runs that proved themselves, one a level.
//
// "leaderboard.txt" in the settings folder holds only runs whose replay was
// played again and gave its score. Each entry names its level, score, steps
// and the hash of its replay's bytes, and it stands only while that replay
// ("replays/levelN.best" beside it) is there, reads whole, says the same and
// was made on the level file as it is now. A file edited by hand (its check
// line), another format, or an entry without its replay is refused with one
// warning line each; what stands is shown.
//
//     wobbity-leaderboard 2
//     run 3 2040 1963 5d1c0e6a3b2f9a17
//     check fnv1a64 0a1b2c3d4e5f6071
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace desktop {

struct BoardEntry {
    int level = 0;
    int score = 0;
    long long steps = 0;
    std::uint64_t replayHash = 0;
    bool operator==(const BoardEntry&) const = default;
};

class Leaderboard {
  public:
    static constexpr const char* kFileName = "leaderboard.txt";
    static constexpr std::size_t kShown = 10;

    explicit Leaderboard(std::string folder);
    std::string path() const;

    // The entries that stand, best score first.
    std::vector<BoardEntry> read() const;
    // The ten best scores that stand.
    std::vector<int> bestScores() const;
    // A verified run takes its level's place. False (with a warning) when it cannot be written.
    bool addVerifiedRun(const BoardEntry& entry) const;

  private:
    bool stands(const BoardEntry& entry) const;
    std::string m_folder;
};

std::string writeBoard(const std::vector<BoardEntry>& entries);
// False, with the reason, for anything but a whole board file.
bool readBoard(const std::string& text, std::vector<BoardEntry>& entries, std::string& error);

}  // namespace desktop
