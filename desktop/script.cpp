/*
 * Compiles a script text into a flat list of ScriptStep values and plays them against the frame
 * clock. parseScript() splits each line into words and parseLine() picks the command's parser,
 * which appends one or more steps. Commands that feed input add Frames steps of their own, so
 * ScriptRunner needs no special case for them. advance() is called before each frame: it carries
 * out steps until one needs a frame to pass, and keeps its place between calls.
 */
#include "script.h"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <sstream>

#include "engine/event.h"
#include "options.h"

namespace desktop {

namespace {
using engine::InputEvent;
using engine::KeyCode;
using engine::TouchPhase;
using Kind = ScriptStep::Kind;

// 4194304 bytes, the 4 MiB named in loadScript()'s message.
constexpr std::size_t kMaxScriptBytes = 4u << 20;
// The limit for a single frames command; a script may hold several.
constexpr std::int64_t kMostFrames = 100'000'000;
constexpr double kLongestWait = 1'000'000.0;  // seconds
// Frame times are added in doubles; this absorbs their rounding.
constexpr double kWaitEpsilon = 1e-9;
// Scripted touches are finger 0, the mouse's id, unless a finger is named.
constexpr int kScriptTouchId = 0;
constexpr std::int64_t kLastFinger = 9;

// The words of one line, the command itself being words[0], and the reason it was refused. The
// counts given to wantWords() therefore include the command.
struct LineParser {
    std::vector<std::string> words;
    std::string problem;

    bool wantWords(std::size_t count, const char* usage) {
        if (words.size() == count) return true;
        problem = std::string("usage: ") + usage;
        return false;
    }
};

ScriptStep frames(int line, std::int64_t n) {
    ScriptStep step;
    step.kind = Kind::Frames;
    step.line = line;
    step.frames = n;
    return step;
}

// Leaves frames and seconds at 0, so advance() passes such a step without spending a frame on it.
ScriptStep simple(Kind kind, int line) {
    ScriptStep step;
    step.kind = kind;
    step.line = line;
    return step;
}

ScriptStep touch(int line, TouchPhase phase, engine::Vec2 at, int finger) {
    ScriptStep step = simple(Kind::Input, line);
    step.input.kind = InputEvent::Kind::Touch;
    step.input.phase = phase;
    step.input.touchId = finger;
    step.input.location = at;
    return step;
}

ScriptStep key(int line, KeyCode code, bool pressed) {
    ScriptStep step = simple(Kind::Input, line);
    step.input.kind = pressed ? InputEvent::Kind::KeyPressed : InputEvent::Kind::KeyReleased;
    step.input.keyCode = static_cast<int>(code);
    return step;
}

// Accepts three or four words. Any other count reaches wantWords(3), which fails and fills in the
// usage text; a fourth word is left for parseFinger().
bool parsePoint(LineParser& p, const char* usage, engine::Vec2& at) {
    if (p.words.size() != 4 && !p.wantWords(3, usage)) return false;
    double x = 0.0, y = 0.0;
    if (!parseDecimal(p.words[1], x) || !parseDecimal(p.words[2], y)) {
        p.problem = "'" + p.words[1] + " " + p.words[2] + "' is not a point (X Y in design points)";
        return false;
    }
    at = {static_cast<float>(x), static_cast<float>(y)};
    return true;
}

bool endsWithPng(const std::string& path) {
    // A bare ".png" has no file name before the ending and is refused.
    if (path.size() <= 4) return false;
    std::string tail = path.substr(path.size() - 4);
    // Lowers ASCII letters without consulting the locale, so "SHOT.PNG" passes. This works on a
    // copy; the step keeps the path as written.
    for (char& c : tail) c = static_cast<char>(c >= 'A' && c <= 'Z' ? c - 'A' + 'a' : c);
    return tail == ".png";
}

// The optional fourth word: which finger (0 to 9) the touch is.
bool parseFinger(LineParser& p, int& finger) {
    finger = kScriptTouchId;
    if (p.words.size() < 4) return true;
    std::int64_t n = 0;
    if (!parseInteger(p.words[3], n) || n < 0 || n > kLastFinger) {
        p.problem = "'" + p.words[3] + "' is not a finger (0 to 9)";
        return false;
    }
    finger = static_cast<int>(n);
    return true;
}

// "tap 10 20" becomes four steps: touch began, one frame, touch ended, one frame. The frame in
// between lets the press be seen before the release. down, move and up give one touch and one
// frame.
bool parseTouchCommand(LineParser& p, int line, std::vector<ScriptStep>& out) {
    const std::string& command = p.words[0];
    engine::Vec2 at;
    int finger = kScriptTouchId;
    const std::string usage = command + " X Y [FINGER]";
    if (!parsePoint(p, usage.c_str(), at) || !parseFinger(p, finger)) return false;
    if (command == "tap") {
        out.push_back(touch(line, TouchPhase::Began, at, finger));
        out.push_back(frames(line, 1));
        out.push_back(touch(line, TouchPhase::Ended, at, finger));
    } else {
        // parseLine() sends just tap, down, move and up here, so the last branch stands for "up".
        // A new touch command would need a case of its own.
        const TouchPhase phase = command == "down"
                                     ? TouchPhase::Began
                                     : (command == "move" ? TouchPhase::Moved : TouchPhase::Ended);
        out.push_back(touch(line, phase, at, finger));
    }
    out.push_back(frames(line, 1));
    return true;
}

constexpr const char* kKeyUsage = "key back | space | enter | tab | backtab | up | down | left | right";

bool parseKeyCommand(LineParser& p, int line, std::vector<ScriptStep>& out) {
    if (!p.wantWords(2, kKeyUsage)) return false;
    static const std::pair<const char*, KeyCode> kNames[] = {
        {"back", KeyCode::Back}, {"space", KeyCode::Space},     {"enter", KeyCode::Enter},
        {"tab", KeyCode::Tab},   {"backtab", KeyCode::BackTab}, {"up", KeyCode::Up},
        {"down", KeyCode::Down}, {"left", KeyCode::Left},       {"right", KeyCode::Right},
    };
    // None doubles as "not found", so it must not appear as a value in the table above.
    KeyCode code = KeyCode::None;
    for (const auto& [name, named] : kNames) {
        if (p.words[1] == name) code = named;
    }
    if (code == KeyCode::None) {
        // substr(4) drops the leading "key " from the usage text, leaving the list of names.
        p.problem = "unknown key '" + p.words[1] + "' (" + std::string(kKeyUsage).substr(4) + ")";
        return false;
    }
    // Press and release each get a frame, as for a tap.
    out.push_back(key(line, code, true));
    out.push_back(frames(line, 1));
    out.push_back(key(line, code, false));
    out.push_back(frames(line, 1));
    return true;
}

bool parseTimeCommand(LineParser& p, int line, std::vector<ScriptStep>& out) {
    const bool isWait = p.words[0] == "wait";
    if (!p.wantWords(2, isWait ? "wait SECONDS" : "frames N")) return false;
    if (isWait) {
        double seconds = 0.0;
        // Zero is allowed and makes a step that takes no frame.
        if (!parseDecimal(p.words[1], seconds) || seconds < 0.0 || seconds > kLongestWait) {
            p.problem = "'" + p.words[1] + "' is not a number of seconds (0 or more)";
            return false;
        }
        ScriptStep step = simple(Kind::Wait, line);
        step.seconds = seconds;
        out.push_back(step);
        return true;
    }
    std::int64_t n = 0;
    if (!parseInteger(p.words[1], n) || n < 0 || n > kMostFrames) {
        p.problem = "'" + p.words[1] + "' is not a number of frames (0 or more)";
        return false;
    }
    out.push_back(frames(line, n));
    return true;
}

// Needs at least one word, which parseScript() ensures by skipping blank lines. On failure
// p.problem holds the reason, without file name or line number.
bool parseLine(LineParser& p, int line, std::vector<ScriptStep>& out) {
    const std::string& command = p.words[0];
    if (command == "wait" || command == "frames") return parseTimeCommand(p, line, out);
    if (command == "tap" || command == "down" || command == "move" || command == "up") {
        return parseTouchCommand(p, line, out);
    }
    if (command == "key") return parseKeyCommand(p, line, out);
    if (command == "screenshot") {
        if (!p.wantWords(2, "screenshot FILE.png")) return false;
        if (!endsWithPng(p.words[1])) {
            p.problem = "screenshot: '" + p.words[1] + "' does not end in .png";
            return false;
        }
        ScriptStep step = simple(Kind::Screenshot, line);
        step.path = p.words[1];
        out.push_back(step);
        return true;
    }
    if (command == "focus-lost") {
        if (!p.wantWords(1, "focus-lost")) return false;
        ScriptStep step = simple(Kind::Input, line);
        step.input.kind = InputEvent::Kind::FocusLost;
        out.push_back(step);
        out.push_back(frames(line, 1));
        return true;
    }
    // The two arrays are matched by index, so their order and the loop's bound must change
    // together.
    const Kind kinds[] = {Kind::Background, Kind::Foreground, Kind::Quit};
    const char* names[] = {"background", "foreground", "quit"};
    for (std::size_t i = 0; i < 3; ++i) {
        if (command != names[i]) continue;
        if (!p.wantWords(1, names[i])) return false;
        out.push_back(simple(kinds[i], line));
        return true;
    }
    p.problem = "unknown command '" + command + "'";
    return false;
}
}  // namespace

// Stops at the first bad line. Steps from earlier lines are then still in script.steps, so the
// script is to be used only when this returns true.
bool parseScript(const std::string& text, const std::string& name, Script& script, std::string& error) {
    script.name = name;
    script.steps.clear();
    std::istringstream lines(text);
    std::string raw;
    int lineNumber = 0;
    while (std::getline(lines, raw)) {
        ++lineNumber;
        LineParser p;
        std::istringstream words(raw);
        for (std::string word; words >> word;) p.words.push_back(word);
        // '#' starts a comment only as the first character of the first word, with or without
        // blanks before it. In "quit # done" the extra words make the line fail.
        if (p.words.empty() || p.words[0][0] == '#') continue;
        if (!parseLine(p, lineNumber, script.steps)) {
            error = name + ":" + std::to_string(lineNumber) + ": " + p.problem;
            return false;
        }
    }
    return true;
}

bool loadScript(const std::string& path, Script& script, std::string& error) {
    std::FILE* file = std::fopen(path.c_str(), "rb");
    if (!file) {
        error = "--script: cannot read '" + path + "': " + std::strerror(errno);
        return false;
    }
    std::string text;
    char buffer[4096];
    // The size is tested after each read, so the text can pass the limit by at most one buffer
    // before reading stops. That excess is how an oversized file is recognised below.
    for (std::size_t n;
         (n = std::fread(buffer, 1, sizeof buffer, file)) > 0 && text.size() <= kMaxScriptBytes;) {
        text.append(buffer, n);
    }
    // The error flag has to be read before fclose() ends the stream. On Linux a folder can be
    // opened for reading, and the failure shows up at the read.
    const bool failed = std::ferror(file) != 0;
    std::fclose(file);
    if (failed || text.size() > kMaxScriptBytes) {
        error = "--script: '" + path + "' cannot be read whole (a folder, or larger than 4 MiB?)";
        return false;
    }
    return parseScript(text, path, script, error);
}

// Loads the counters once per step. m_inStep keeps advance() from loading them again on the next
// frame, which would make a Frames step endless.
void ScriptRunner::beginStep() {
    const ScriptStep& step = m_script.steps[m_next];
    m_framesLeft = step.frames;
    m_secondsLeft = step.seconds;
    m_inStep = true;
}

// For "frames 2", two calls return Frame and the third moves on to the next step in the same call.
// Steps that take no time run back to back within one call. Once the list is used up, each further
// call returns End.
ScriptRunner::Next ScriptRunner::advance(double dt, ScriptHost& host, std::string& error) {
    while (m_next < m_script.steps.size()) {
        const ScriptStep& step = m_script.steps[m_next];
        if (!m_inStep) beginStep();
        if (step.kind == Kind::Frames && m_framesLeft > 0) {
            --m_framesLeft;
            return Next::Frame;
        }
        // With a wait of 0.05 and dt 0.02 the remainder goes 0.03, 0.01, -0.01, which makes three
        // frames. Taking 0.1 from 1.0 ten times leaves a tiny positive rest in doubles; the
        // epsilon prevents an eleventh frame.
        if (step.kind == Kind::Wait && m_secondsLeft > kWaitEpsilon) {
            m_secondsLeft -= dt;
            return Next::Frame;
        }
        // The position moves on before the step is carried out, so a failed screenshot is not
        // tried again by a later call. `step` stays valid because the list of steps does not
        // change.
        m_inStep = false;
        ++m_next;
        switch (step.kind) {
            case Kind::Input:
                host.queueInput(step.input);
                break;
            case Kind::Background:
                host.enterBackground();
                break;
            case Kind::Foreground:
                host.enterForeground();
                break;
            case Kind::Screenshot:
                if (!host.saveScreenshot(step.path, error)) {
                    // Puts the script's name and line in front of the host's reason, the same form
                    // parseScript() uses.
                    error = m_script.name + ":" + std::to_string(step.line) + ": " + error;
                    return Next::Failed;
                }
                break;
            case Kind::Quit:
                return Next::Quit;
            case Kind::Frames:
            case Kind::Wait:
                break;
        }
    }
    return Next::End;
}

}  // namespace desktop
