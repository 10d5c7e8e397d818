// Helpers of the end-to-end tests: a temporary folder, running the built
// program with its output captured, and reading pixels of a PNG.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <filesystem>
#include <ostream>
#include <string>
#include <vector>

#include "engine/geometry.h"

namespace e2e {

// A fresh folder under the system's temporary folder, removed with everything in it.
class TempFolder {
  public:
    TempFolder();
    ~TempFolder();
    TempFolder(const TempFolder&) = delete;
    TempFolder& operator=(const TempFolder&) = delete;
    const std::filesystem::path& path() const { return m_path; }
    std::string file(const std::string& name) const { return (m_path / name).string(); }
    // Writes a file in the folder and returns its path.
    std::string write(const std::string& name, const std::string& text) const;

  private:
    std::filesystem::path m_path;
};

struct RunResult {
    int status = -1;  // the exit status, or -1 when the program did not exit normally
    std::string out;
    std::string err;
    std::vector<std::string> errLines() const;
};

// Runs the built wobbity with these arguments in `folder` (no shell involved).
RunResult runWobbity(const std::vector<std::string>& args, const TempFolder& folder);
// The same for any program.
RunResult runProgram(const std::string& program, const std::vector<std::string>& args,
                     const TempFolder& folder);
// Runs any program (looked up on PATH) in `folder`, its output captured.
RunResult runCommand(const std::vector<std::string>& argv, const TempFolder& folder);
// The built wobbity with these arguments, as a command line for runCommand.
std::vector<std::string> wobbityCommand(const std::vector<std::string>& args);
// The command run with a real window, on an X server of its own (Xvfb).
std::vector<std::string> inWindow(const std::vector<std::string>& argv);
// The command as it runs without the power to ignore file permissions: when
// the tests run as root, through setpriv without the capabilities that let
// root search any folder. Unchanged for any other user.
std::vector<std::string> withFilePermissionsHeld(const std::vector<std::string>& argv);

std::string readFile(const std::string& path);
std::vector<std::string> readLines(const std::string& path);

// A decoded picture, as RGB bytes, top row first.
class Picture {
  public:
    explicit Picture(const std::string& pngPath);
    bool isLoaded() const { return m_width > 0; }
    int width() const { return m_width; }
    int height() const { return m_height; }
    // The pixel at a design point of a 768 x 1024 screenshot (y up).
    engine::Color3B atDesign(float x, float y) const;
    engine::Color3B at(int x, int y) const;
    // The share (0..1) of pixels in a box of design points that differ from `colour`.
    double shareDiffering(engine::Rect designBox, engine::Color3B colour) const;

  private:
    int m_width = 0;
    int m_height = 0;
    std::vector<std::uint8_t> m_rgb;
};

// Colours within a small tolerance (the software renderer rounds blends).
::testing::AssertionResult near(engine::Color3B actual, engine::Color3B expected, int tolerance = 2);
engine::Color3B rgb(engine::Color4B colour);

}  // namespace e2e

namespace engine {
// Readable colours in failure messages.
inline void PrintTo(const Color3B& c, std::ostream* os) {
    *os << "(" << int(c.r) << ", " << int(c.g) << ", " << int(c.b) << ")";
}
}  // namespace engine
