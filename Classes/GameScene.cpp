/*
 * Builds a level's scene and spreads the cost of its result pop-ups over many frames. The
 * constructor creates the background, HUD and game layers, then hands the first two to the game
 * layer, so they must exist before setUpGame. A scheduled callback then warms pictures and button
 * words, and stops itself when both lists are used up.
 */
#include "GameScene.h"

#include "BackGround.h"
#include "GameLayer.h"
#include "ResultPopups.h"
#include "engine/director.h"

using namespace engine;

namespace {
constexpr const char* kPopupPicturesKey = "GameScene::popupPictures";
}  // namespace

HudLayer::HudLayer() = default;

HudLayer::~HudLayer() {
    removeAllChildrenWithCleanup(true);
}

GameScene::GameScene() {
    m_backGround = new BackGround();
    addChild(m_backGround);
    // The parent's reference keeps the layer alive from here; the member is a plain pointer, valid
    // while the layer stays a child.
    m_backGround->release();
    m_hudLayer = new HudLayer();
    addChild(m_hudLayer, 3);
    m_hudLayer->release();
    m_gameLayer = new GameLayer();
    addChild(m_gameLayer);
    m_gameLayer->release();
    m_gameLayer->setUpScene(this);
    m_gameLayer->setUpGame(m_hudLayer, m_backGround);
    // Decoded off the game's thread while the level loads and counts down.
    TextureCache& cache = Director::getInstance()->getTextureCache();
    for (const char* file : ResultPopups::pictureFiles()) cache.prefetchImage(file);
    schedule([this](float) { loadNextPopupPicture(); }, kPopupPicturesKey);
}

void GameScene::loadNextPopupPicture() {
    const std::vector<const char*>& files = ResultPopups::pictureFiles();
    TextureCache& cache = Director::getInstance()->getTextureCache();
    if (m_nextPopupPicture < files.size()) {
        // Returning without advancing retries the same picture next frame instead of waiting for
        // its decode.
        if (cache.isImageDecoding(files[m_nextPopupPicture])) return;
        if (Texture* texture = cache.addImage(files[m_nextPopupPicture]))
            m_popupPictures.emplace_back(texture);
        // Advances even when addImage gave null, so one failed picture cannot stall the rest.
        ++m_nextPopupPicture;
        return;
    }
    const std::vector<const char*>& words = ResultPopups::buttonWords();
    if (m_nextButtonWords < words.size()) ResultPopups::warmButtonText(words[m_nextButtonWords++]);
    // With two words, the second call warms index 1, reaches 2 and unschedules at once.
    if (m_nextButtonWords == words.size()) unschedule(kPopupPicturesKey);
}

GameScene::~GameScene() {
    // The game layer takes its pop-ups and countdown off the HUD layer, so it goes first of those two.
    removeChild(m_backGround, true);
    removeChild(m_gameLayer, true);
    removeChild(m_hudLayer, true);
}

void GameScene::onLoadLevel(int levelNumber) {
    m_gameLayer->LoadLevel(levelNumber);
}

void GameScene::updateCamera(Vec2 movement) {
    m_backGround->UpdateCamera(movement);
}
