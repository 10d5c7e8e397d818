/*
 * Writes bytes to a level file, plays it on a headless director at a fixed frame time, and reports
 * when the level ended and how many bodies its world kept. playLevelBytes fills the file and
 * passes on to playLevelFileToEnd, which playLevelFile enters with a limit of 0. The director, the
 * settings and the search paths are shared by the process, so runs must follow one another; each
 * leaves the director reset for the next.
 */
#include "level_run.h"

#include <fcntl.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <memory>

#include "GameLayer.h"
#include "GameScene.h"
#include "engine/director.h"
#include "engine/files.h"
#include "engine/settings.h"
#include "headless_backend.h"

namespace levelrun {
namespace {

using engine::Director;

constexpr float kFrameTime = 1.0f / 60.0f;
// Taps after the countdown send the car across and back, so walls and obstacles get touched.
constexpr int kTapFrames[] = {70, 85, 100, 110};

void queueTouch(engine::TouchPhase phase) {
    engine::InputEvent input;
    input.kind = engine::InputEvent::Kind::Touch;
    input.phase = phase;
    input.touchId = 1;
    input.location = {384.0f, 512.0f};
    Director::getInstance()->queueInput(input);
}

// A tap spans two frames: 70 queues Began before frame 70 is run and Ended before frame 71.
// Entries of kTapFrames therefore need to lie at least two apart, or touches with the same id
// would overlap.
void queueInputOf(int frame) {
    for (const int tapFrame : kTapFrames) {
        if (frame == tapFrame) queueTouch(engine::TouchPhase::Began);
        if (frame == tapFrame + 1) queueTouch(engine::TouchPhase::Ended);
    }
}

// The settings and search paths of this process, set once.
void prepare() {
    static bool isPrepared = false;
    if (isPrepared) return;
    isPrepared = true;
    engine::SettingsStore::getInstance()->setDirectory(levelFolder() + "/settings");
    engine::FileUtils::getInstance()->setSearchPaths({levelFolder(), WOBBITY_RESOURCES_DIR});
}

}  // namespace

const std::string& levelFolder() {
    static const std::string folder = [] {
        // mkdtemp writes the final name over the X's in place, so it needs a string it may change.
        std::string pattern = (std::filesystem::temp_directory_path() / "wobbity-level-run-XXXXXX").string();
        const char* made = ::mkdtemp(pattern.data());
        if (made == nullptr) {
            std::perror("mkdtemp");
            std::abort();
        }
        return std::string(made);
    }();
    return folder;
}

std::string levelPath() {
    return levelFolder() + "/LevelData" + std::to_string(kLevelNumber) + ".xml";
}

Outcome playLevelBytes(const std::uint8_t* data, std::size_t size, int frameLimit) {
    const std::string path = levelPath();
    const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
    if (fd < 0) {
        std::perror(path.c_str());
        std::abort();
    }
    // write() may take fewer bytes than asked, so the loop goes on from where it stopped. With
    // size 0 it is skipped and the level file stays empty.
    for (std::size_t done = 0; done < size;) {
        const ssize_t n = ::write(fd, data + done, size - done);
        if (n <= 0) {
            std::perror(path.c_str());
            std::abort();
        }
        done += static_cast<std::size_t>(n);
    }
    ::close(fd);
    return playLevelFileToEnd(frameLimit);
}

Outcome playLevelFile() {
    return playLevelFileToEnd(0);
}

Outcome playLevelFileToEnd(int frameLimit) {
    prepare();
    Director* director = Director::getInstance();
    director->setBackend(std::make_unique<engine::HeadlessBackend>());
    // Held here as well, so the scene outlives a replacement by the result flow.
    auto* scene = new GameScene();
    director->runWithScene(scene);
    scene->onLoadLevel(kLevelNumber);
    Outcome outcome;
    // A limit of 0 means kFramesPlayed frames, all of them played even if the level ends earlier;
    // only a positive limit stops at the end.
    const int frames = frameLimit > 0 ? frameLimit : kFramesPlayed;
    for (int frame = 0; frame < frames; ++frame) {
        queueInputOf(frame);
        director->mainLoop(kFrameTime);
        const GameLayer* layer = scene->getGameLayer();
        if (outcome.framesToEnd < 0 && (layer->isFailedPopupShown() || layer->isCompletePopupShown())) {
            outcome.framesToEnd = frame + 1;
            if (frameLimit > 0) break;
        }
    }
    // The result flow may have replaced the scene; the level is unloaded only where it still runs.
    if (director->getRunningScene() == scene) {
        GameLayer* layer = scene->getGameLayer();
        layer->unLoadLevel();
        // Set only here, so after a scene change loaded stays false and bodiesAfterUnload stays
        // -1, and callers skip the body check.
        outcome.loaded = true;
        outcome.bodiesAfterUnload = layer->GetWorld()->GetBodyCount();
    }
    director->reset();
    scene->release();
    return outcome;
}

}  // namespace levelrun
