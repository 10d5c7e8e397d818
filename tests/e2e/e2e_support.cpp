/*
 * Builds command lines, spawns them in a TempFolder and turns what they leave behind into strings,
 * lines and pixels a test can compare. The command builders return plain argument vectors, so
 * wrappers can be put around one another before runCommand starts the result. runCommand blocks
 * until the child ends and captures its output in two files in the folder, which the next run
 * there overwrites. Other files stay between runs, so a second launch can find what the first one
 * saved. A Picture copies its pixels and does not need the PNG afterwards.
 */
#include "e2e_support.h"

#include <SDL.h>
#include <SDL_image.h>
#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <fstream>
#include <sstream>

// POSIX leaves this declaration to the program. Handing it to posix_spawnp is what passes the
// driver settings below on to the children.
extern char** environ;

namespace e2e {

namespace {
// Every test here draws off screen and plays into the void, whatever display
// the machine has; the programs the tests start inherit the same drivers.
const bool kDriversChosen = [] {
    // The last argument overwrites a value already in the environment. inWindow can still choose
    // x11, because its env command sets the variable again after the child has inherited this one.
    setenv("SDL_VIDEODRIVER", "dummy", 1);
    setenv("SDL_AUDIODRIVER", "dummy", 1);
    return true;
}();
}  // namespace

TempFolder::TempFolder() {
    // mkdtemp replaces the X characters in place, so the pattern has to be a writable string and
    // m_path is taken from it only after the call.
    std::string pattern = (std::filesystem::temp_directory_path() / "wobbity-e2e-XXXXXX").string();
    if (::mkdtemp(pattern.data()) == nullptr) ADD_FAILURE() << "cannot make a temporary folder";
    m_path = pattern;
}

TempFolder::~TempFolder() {
    std::error_code ignored;
    // The error_code overload reports failure without throwing; an exception leaving a destructor
    // would end the whole test program.
    std::filesystem::remove_all(m_path, ignored);
}

std::string TempFolder::write(const std::string& name, const std::string& text) const {
    const std::string path = file(name);
    // The unnamed stream is closed at the end of this statement, so the text is written out before
    // a caller starts a program that reads it.
    std::ofstream(path, std::ios::binary) << text;
    return path;
}

// A final newline adds no empty entry: "a\nb\n" gives two lines, and empty output gives none.
std::vector<std::string> RunResult::errLines() const {
    std::vector<std::string> lines;
    std::istringstream in(err);
    for (std::string line; std::getline(in, line);) lines.push_back(line);
    return lines;
}

RunResult runWobbity(const std::vector<std::string>& args, const TempFolder& folder) {
    return runCommand(wobbityCommand(args), folder);
}

RunResult runProgram(const std::string& program, const std::vector<std::string>& args,
                     const TempFolder& folder) {
    std::vector<std::string> argv{program};
    argv.insert(argv.end(), args.begin(), args.end());
    return runCommand(argv, folder);
}

std::vector<std::string> wobbityCommand(const std::vector<std::string>& args) {
    std::vector<std::string> argv{WOBBITY_EXE};
    argv.insert(argv.end(), args.begin(), args.end());
    return argv;
}

std::vector<std::string> inWindow(const std::vector<std::string>& argv) {
    // The software renderer: the X server's OpenGL would bring Mesa in. The X
    // client libraries SDL loads and unloads again leave 128 bytes that no
    // stack can name (a bare SDL program that opens a window does the same),
    // so these runs are not leak-checked; the same game code is, headless.
    std::vector<std::string> windowed{"xvfb-run",
                                      "-a",
                                      "-s",
                                      "-screen 0 1024x768x24",
                                      "env",
                                      "SDL_VIDEODRIVER=x11",
                                      "SDL_RENDER_DRIVER=software",
                                      "ASAN_OPTIONS=detect_leaks=0:abort_on_error=1"};
    // The command goes last: env treats what follows its assignments as the program to run, and
    // xvfb-run does the same with what follows its options.
    windowed.insert(windowed.end(), argv.begin(), argv.end());
    return windowed;
}

std::vector<std::string> withFilePermissionsHeld(const std::vector<std::string>& argv) {
    if (::geteuid() != 0) return argv;
    // A root process regains capabilities on exec from its bounding and inheritable sets, so the
    // two are dropped from the first and the second is emptied.
    std::vector<std::string> held{"setpriv", "--bounding-set=-dac_override,-dac_read_search",
                                  "--inh-caps=-all"};
    held.insert(held.end(), argv.begin(), argv.end());
    return held;
}

RunResult runCommand(const std::vector<std::string>& command, const TempFolder& folder) {
    // Files rather than pipes: a full pipe would block the child while this process sits in
    // waitpid.
    const std::string outPath = folder.file(".stdout");
    const std::string errPath = folder.file(".stderr");
    std::vector<std::string> argv = command;
    std::vector<char*> pointers;
    // The pointers refer to the strings in argv, so argv must not change before the spawn. The
    // list needs its closing null, and the command must hold at least the program name.
    for (std::string& arg : argv) pointers.push_back(arg.data());
    pointers.push_back(nullptr);

    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 1, outPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    posix_spawn_file_actions_addopen(&actions, 2, errPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    // The program writes its screenshots and traces relative to where it runs.
    const std::string cwd = folder.path().string();
    // Applies to the child alone; the test process keeps its own working directory.
    posix_spawn_file_actions_addchdir_np(&actions, cwd.c_str());
    pid_t pid = 0;
    const int spawned = posix_spawnp(&pid, argv[0].c_str(), &actions, nullptr, pointers.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    RunResult result;
    // posix_spawnp returns its error number directly. The result then keeps status -1 and empty
    // output.
    if (spawned != 0) {
        ADD_FAILURE() << "cannot start " << argv[0];
        return result;
    }
    int status = 0;
    ::waitpid(pid, &status, 0);
    // An exit code of 3 gives 3; a child killed by a signal, such as an abort, gives -1.
    result.status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    result.out = readFile(outPath);
    result.err = readFile(errPath);
    return result;
}

std::string readFile(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream text;
    // A file that cannot be opened reads as an empty string, just like an empty file.
    text << in.rdbuf();
    return text.str();
}

std::vector<std::string> readLines(const std::string& path) {
    std::vector<std::string> lines;
    std::ifstream in(path);
    for (std::string line; std::getline(in, line);) lines.push_back(line);
    return lines;
}

Picture::Picture(const std::string& pngPath) {
    SDL_Surface* loaded = IMG_Load(pngPath.c_str());
    // A failed load leaves the width at 0, which isLoaded reports as false.
    if (!loaded) return;
    // One fixed layout of three bytes in R, G, B order, whatever the PNG held, is what the
    // indexing in at relies on.
    SDL_Surface* surface = SDL_ConvertSurfaceFormat(loaded, SDL_PIXELFORMAT_RGB24, 0);
    SDL_FreeSurface(loaded);
    if (!surface) return;
    m_width = surface->w;
    m_height = surface->h;
    m_rgb.resize(static_cast<std::size_t>(m_width) * static_cast<std::size_t>(m_height) * 3);
    const auto* pixels = static_cast<const std::uint8_t*>(surface->pixels);
    for (int y = 0; y < m_height; ++y) {
        // Rows may be padded, so pitch can exceed width * 3: five pixels need 15 bytes but may
        // occupy 16. Copying row by row drops the padding.
        const std::uint8_t* row = pixels + static_cast<std::ptrdiff_t>(y) * surface->pitch;
        std::copy(row, row + m_width * 3, m_rgb.begin() + static_cast<std::ptrdiff_t>(y) * m_width * 3);
    }
    SDL_FreeSurface(surface);
}

engine::Color3B Picture::at(int x, int y) const {
    // Points outside the picture, and every point of one that did not load, read as black.
    if (x < 0 || y < 0 || x >= m_width || y >= m_height) return {0, 0, 0};
    const std::size_t i =
        (static_cast<std::size_t>(y) * static_cast<std::size_t>(m_width) + static_cast<std::size_t>(x)) * 3;
    return {m_rgb[i], m_rgb[i + 1], m_rgb[i + 2]};
}

engine::Color3B Picture::atDesign(float x, float y) const {
    // A design point's pixel row counts from the top: [y, y + 1) is row 1023 - y.
    return at(static_cast<int>(x), 1023 - static_cast<int>(y));
}

double Picture::shareDiffering(engine::Rect box, engine::Color3B colour) const {
    int differing = 0, total = 0;
    // Whole points are sampled and the upper edges are left out: 10 to 12 visits 10 and 11. An
    // empty box yields 0.
    for (int y = static_cast<int>(box.getMinY()); y < static_cast<int>(box.getMaxY()); ++y) {
        for (int x = static_cast<int>(box.getMinX()); x < static_cast<int>(box.getMaxX()); ++x) {
            ++total;
            if (!near(atDesign(static_cast<float>(x), static_cast<float>(y)), colour)) ++differing;
        }
    }
    return total == 0 ? 0.0 : static_cast<double>(differing) / total;
}

::testing::AssertionResult near(engine::Color3B actual, engine::Color3B expected, int tolerance) {
    // Each channel is judged on its own: with tolerance 2, 102 matches 100 and 103 does not.
    if (std::abs(actual.r - expected.r) <= tolerance && std::abs(actual.g - expected.g) <= tolerance &&
        std::abs(actual.b - expected.b) <= tolerance) {
        return ::testing::AssertionSuccess();
    }
    return ::testing::AssertionFailure() << ::testing::PrintToString(actual) << " is not within " << tolerance
                                         << " of " << ::testing::PrintToString(expected);
}

engine::Color3B rgb(engine::Color4B colour) {
    return {colour.r, colour.g, colour.b};
}

}  // namespace e2e
