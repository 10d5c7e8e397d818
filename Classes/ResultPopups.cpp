/*
 * Builds each pop-up as one menu: small helpers make the pieces at their starting places, menuOf
 * gathers them, and actions then carry the moving ones to their final places. Callbacks that steer
 * the level hold a plain reference to the GameLayer, so the layer must outlive the menus made from
 * it. The failed and complete pop-ups switch touches on through the layer when one chosen piece
 * finishes its rise; the other two make no such call. The lists of pictures and words let a caller
 * prepare both before a pop-up is needed, and have to be kept in step with what the builders use.
 */
#include "ResultPopups.h"

#include <algorithm>
#include <cstdio>
#include <string>

#include "GameLayer.h"
#include "GameSounds.h"
#include "GhostCar.h"
#include "ReplayDriver.h"
#include "RunRecorder.h"
#include "engine/actions.h"
#include "engine/label.h"
#include "engine/log.h"
#include "engine/menu.h"
#include "engine/sprite.h"

using namespace engine;

namespace {

// One file serves as both the normal and the pressed image, so a press shows no other picture.
// With the default empty handler the item has nothing to call.
MenuItem* picture(const char* file, Vec2 position, MenuItem::Callback handler = {}, bool enabled = true) {
    MenuItem* item = MenuItemImage::create(file, file, std::move(handler));
    item->setPosition(position);
    item->setEnabled(enabled);
    return item;
}

MenuItem* still(const char* file, Vec2 position) {
    return picture(file, position, {}, false);
}

// The running score in the pop-ups' glyphs, growing to the right of x0.
MenuItem* scoreLabel(int score, float x0, float y, bool enabled) {
    char text[16];
    std::snprintf(text, sizeof text, "%ld", static_cast<long>(score));
    // The strip's cells are 43 by 53 and start at '.', character 46, so '0', character 48, is the
    // third cell.
    Label* label = Label::createWithCharMap("GAME_LOST/ScoreNumStripe.png", 43, 53, '.');
    label->setString(text);
    MenuItemLabel* item = MenuItemLabel::create(label);
    item->setEnabled(enabled);
    // The offset is half the unscaled width, while the item is drawn at 0.7: a label 86 wide is
    // placed at x0 + 43 and drawn about 60 wide.
    item->setPosition({x0 + item->getContentSize().width / 2.0f, y});
    item->setScale(0.7f);
    return item;
}

// Turns to absolute angles, 10 and -10 degrees by turns, 0.05 s each. Seven turns take 0.35 s and,
// the count being odd, leave the piece resting at 10 degrees. Zero or fewer turns give an empty
// sequence.
Action* wobble(int turns) {
    std::vector<Action*> steps;
    steps.reserve(static_cast<std::size_t>(std::max(turns, 0)));
    for (int i = 0; i < turns; ++i) steps.push_back(RotateTo::create(0.05f, i % 2 == 0 ? 10.0f : -10.0f));
    return Sequence::create(steps);
}

// Moves first, then shrinks to s and back twice, which takes 0.35 + 4t seconds: 0.67 s for t =
// 0.08 and 0.75 s for t = 0.1. The last step sets the scale to 1, so a piece with a scale of its
// own would lose it. The steps come back as a list so that riseThenEnable can add one more.
std::vector<Action*> riseSteps(Vec2 to, float t, float s) {
    return {MoveTo::create(0.35f, to), ScaleTo::create(t, s), ScaleTo::create(t, 1.0f), ScaleTo::create(t, s),
            ScaleTo::create(t, 1.0f)};
}

Action* rise(Vec2 to, float t, float s) {
    return Sequence::create(riseSteps(to, t, s));
}

// A rise whose end lets the player use the pop-up.
Action* riseThenEnable(GameLayer& layer, Vec2 to, float t, float s, Menu* popup) {
    std::vector<Action*> steps = riseSteps(to, t, s);
    // Runs only after the five steps before it have finished; if the piece's actions are stopped
    // earlier, this call is not made.
    steps.push_back(CallFunc::create([&layer, popup] { layer.EnableTouches(nullptr, popup); }));
    return Sequence::create(steps);
}

// A word on the plate of the game's text buttons, in its font.
MenuItem* textButton(const std::string& words, Vec2 position, MenuItem::Callback handler) {
    MenuItem* button = MenuItemImage::create("sonivex/policy.png", "sonivex/policy.png", std::move(handler));
    const Size size = button->getContentSize();
    // The label's box is as large as the plate, so centring the words in the box centres them on
    // the plate. As a child it shares the button's 0.72 scale, which draws the 40-point text at
    // about 28.8.
    Label* label =
        Label::createWithTTF(words, "Almonte.ttf", 40.0f, size, TextHAlign::Center, TextVAlign::Center);
    label->enableShadow({0, 0, 0, 171}, {2.0f, -2.0f}, 0);
    label->setPosition({size.width / 2.0f, size.height / 2.0f + 3.0f});
    button->addChild(label, 2);
    button->setPosition(position);
    button->setScale(0.72f);
    return button;
}

// Both texts also stand in buttonWords; a change here has to be made there too, or the new text is
// not laid out ahead.
const char* ghostWords() {
    return isGhostWanted() ? "Ghost: on" : "Ghost: off";
}

// The pause pop-up's switch for the ghost of the best run.
MenuItem* ghostSwitch(GameLayer& layer) {
    MenuItem* button = textButton(ghostWords(), {384.0f, 160.0f}, {});
    // The handler is set after creation because it needs the button's own pointer. The button
    // holds the handler, so the plain pointer is used only while the button exists.
    button->setCallback([&layer, button](Ref*) {
        GameSounds::playClick();
        // The setting is stored before showGhost is called: when no ghost exists yet, showGhost
        // goes through startGhost, which reads the setting and gives up if it is still off.
        setGhostWanted(!isGhostWanted());
        layer.getRunRecorder()->showGhost(isGhostWanted());
        for (Node* child : button->getChildren()) {
            if (auto* label = dynamic_cast<Label*>(child)) label->setString(ghostWords());
        }
    });
    return button;
}

// The level-complete pop-ups' offer to watch the level's best run, when there is one.
void addWatchButton(Menu* menu, int level) {
    // This can read the replay file and wait for background saves, unless a finished run of the
    // level is still being saved; then the answer comes at once.
    if (!RunRecorder::hasBestRun(level)) return;
    // The level is copied into the handler, so the button keeps to the level it was made for
    // whatever the layer does later.
    menu->addItem(textButton("Watch best run", {384.0f, 160.0f}, [level](Ref*) {
        GameSounds::playClick();
        ReplayDriver::watchBestRun(level);
    }));
}

Menu* menuOf(const std::vector<MenuItem*>& items) {
    // With the menu at the origin, the items' positions read directly as coordinates in the menu's
    // parent.
    Menu* menu = Menu::createWithArray(items);
    menu->setPosition({0.0f, 0.0f});
    return menu;
}

}  // namespace

const std::vector<const char*>& ResultPopups::buttonWords() {
    static const std::vector<const char*> words{"Watch best run", "Ghost: on", "Ghost: off"};
    return words;
}

// Goes through textButton so that font, size, box and shadow are exactly those the real button
// will ask for.
void ResultPopups::warmButtonText(const char* words) {
    textButton(words, {0.0f, 0.0f}, {});  // let go at the frame's end; the font keeps its glyphs
}

// The list is built on the first call and shared afterwards. A picture added to a pop-up belongs
// here too, or it is loaded only when the pop-up is built.
const std::vector<const char*>& ResultPopups::pictureFiles() {
    static const std::vector<const char*> files{
        "GAME_PAUSE/TransparentBasePopups.png",
        "GAME_PAUSE/PopupBase.png",
        "GAME_PAUSE/menu_Lamppost.png",
        "GAME_PAUSE/Restart.png",
        "LEVELSELECTION/LevelHome.png",
        "GAME_LOST/ScoreNumStripe.png",
        "GAMEPLAY/popUpCar.png",
        "GAME_PAUSE/resumePlay.png",
        "GAME_PAUSE/WhyTHisBreak.png",
        "GAME_LOST/OhDear.png",
        "LEVELCOMPLETE/nextLevel.png",
        "LEVELCOMPLETE/levelComplete.png",
        "GAMECOMPLETE/GameComplete.png",
        "sonivex/policy.png",  // the plate of the ghost switch and of "Watch best run"
    };
    return files;
}

Sprite* ResultPopups::createBackdrop() {
    Sprite* backdrop = Sprite::create("GAME_PAUSE/TransparentBasePopups.png");
    backdrop->setPosition({384.0f, 512.0f});
    return backdrop;
}

// The caller adds the returned menu to the scene. Lamppost, restart, resume and car start low and
// rise about 190 to 215 units, while home, base, title and score keep their places.
Menu* ResultPopups::createPausePopup(GameLayer& layer) {
    MenuItem* lamppost = still("GAME_PAUSE/menu_Lamppost.png", {600.0f, 362.667f});
    MenuItem* restart = picture("GAME_PAUSE/Restart.png", {312.0f, 362.667f},
                                [&layer](Ref* s) { layer.onReplayAfterPause(s); });
    MenuItem* home =
        picture("LEVELSELECTION/LevelHome.png", {48.0f, 704.0f}, [&layer](Ref* s) { layer.onMenuHome(s); });
    MenuItem* resume =
        picture("GAME_PAUSE/resumePlay.png", {192.0f, 320.0f}, [&layer](Ref* s) { layer.onResumeLevel(s); });
    MenuItem* base = still("GAME_PAUSE/PopupBase.png", {384.0f, 352.0f});
    MenuItem* title = still("GAME_PAUSE/WhyTHisBreak.png", {384.0f, 352.0f});
    MenuItem* car = still("GAMEPLAY/popUpCar.png", {648.0f, 298.667f});
    // The rise only moves and scales, so the car keeps this tilt throughout.
    car->setRotation(-45.0f);
    Menu* menu = menuOf({lamppost, restart, home, resume, base, title, car,
                         scoreLabel(layer.getScore(), 340.8f, 288.0f, true)});
    lamppost->runAction(rise({600.0f, 576.0f}, 0.08f, 0.5f));
    restart->runAction(rise({312.0f, 554.667f}, 0.1f, 0.5f));
    resume->runAction(rise({192.0f, 533.333f}, 0.1f, 0.5f));
    title->runAction(wobble(7));
    car->runAction(rise({648.0f, 512.0f}, 0.08f, 0.5f));
    menu->addItem(ghostSwitch(layer));
    menu->setDefaultFocusItem(resume);
    return menu;
}

// Has neither a next-level nor a watch button, so restart takes the default focus.
Menu* ResultPopups::createFailedPopup(GameLayer& layer) {
    MenuItem* lamppost = still("GAME_PAUSE/menu_Lamppost.png", {192.0f, 362.667f});
    MenuItem* restart =
        picture("GAME_PAUSE/Restart.png", {528.0f, 554.667f}, [&layer](Ref* s) { layer.onRestartLevel(s); });
    MenuItem* home =
        picture("LEVELSELECTION/LevelHome.png", {48.0f, 704.0f}, [&layer](Ref* s) { layer.onMenuHome(s); });
    MenuItem* base = still("GAME_PAUSE/PopupBase.png", {384.0f, 341.333f});
    MenuItem* car = still("GAMEPLAY/popUpCar.png", {264.0f, 292.267f});
    MenuItem* title = picture("GAME_LOST/OhDear.png", {384.0f, 330.667f});
    Menu* menu =
        menuOf({restart, home, base, car, title, scoreLabel(layer.getScore(), 336.0f, 279.467f, false)});
    menu->addChild(lamppost, -10);  // drawn behind every other piece
    lamppost->runAction(rise({192.0f, 533.333f}, 0.1f, 0.5f));
    // Start and end share the same height, so this button slides 168 units to the left instead of
    // rising.
    restart->runAction(rise({360.0f, 554.667f}, 0.08f, 0.65f));
    // The car's rise lasts 0.67 s and the lamppost's 0.75 s, so touches come on just before the
    // lamppost settles.
    car->runAction(riseThenEnable(layer, {264.0f, 502.4f}, 0.08f, 0.5f, menu));
    title->runAction(wobble(7));
    menu->setDefaultFocusItem(restart);
    return menu;
}

Menu* ResultPopups::createCompletePopup(GameLayer& layer) {
    engine::log("curScore= %ld", static_cast<long>(layer.getScore()));
    MenuItem* restart =
        picture("GAME_PAUSE/Restart.png", {372.0f, 362.667f}, [&layer](Ref* s) { layer.onReplay(s); });
    MenuItem* next =
        picture("LEVELCOMPLETE/nextLevel.png", {504.0f, 320.0f}, [&layer](Ref*) { layer.onNextLevel(); });
    MenuItem* home =
        picture("LEVELSELECTION/LevelHome.png", {48.0f, 704.0f}, [&layer](Ref* s) { layer.onMenuHome(s); });
    MenuItem* lamppost = still("GAME_PAUSE/menu_Lamppost.png", {600.0f, 362.667f});
    MenuItem* base = picture("GAME_PAUSE/PopupBase.png", {384.0f, 341.333f});
    MenuItem* title = still("LEVELCOMPLETE/levelComplete.png", {384.0f, 347.733f});
    Menu* menu = menuOf(
        {restart, next, home, lamppost, base, title, scoreLabel(layer.getScore(), 340.8f, 279.467f, false)});
    restart->runAction(rise({372.0f, 554.667f}, 0.1f, 0.5f));
    next->runAction(rise({504.0f, 533.333f}, 0.1f, 0.5f));
    // One piece alone carries the enabling call, so it is made once. At 0.67 s it comes slightly
    // ahead of the two buttons, which settle at 0.75 s.
    lamppost->runAction(riseThenEnable(layer, {600.0f, 576.0f}, 0.08f, 0.5f, menu));
    // Asks about the level one below the layer's current number: with the layer at 6, the button
    // offers the best run of level 5.
    addWatchButton(menu, layer.getLevelNumber() - 1);
    menu->setDefaultFocusItem(next);
    return menu;
}

// Like the complete pop-up but without a next button, so the default focus goes to restart.
Menu* ResultPopups::createGameCompletePopup(GameLayer& layer) {
    MenuItem* car = still("GAMEPLAY/popUpCar.png", {228.0f, 292.267f});
    MenuItem* restart =
        picture("GAME_PAUSE/Restart.png", {456.0f, 362.667f}, [&layer](Ref* s) { layer.onReplay(s); });
    MenuItem* home =
        picture("LEVELSELECTION/LevelHome.png", {48.0f, 704.0f}, [&layer](Ref* s) { layer.onMenuHome(s); });
    MenuItem* lamppost = still("GAME_PAUSE/menu_Lamppost.png", {600.0f, 362.667f});
    MenuItem* base = still("GAME_PAUSE/PopupBase.png", {384.0f, 341.333f});
    MenuItem* title = still("GAMECOMPLETE/GameComplete.png", {384.0f, 347.733f});
    Menu* menu = menuOf(
        {car, restart, home, lamppost, base, title, scoreLabel(layer.getScore(), 331.2f, 281.6f, false)});
    car->runAction(rise({228.0f, 505.6f}, 0.08f, 0.5f));
    restart->runAction(rise({456.0f, 554.667f}, 0.1f, 0.5f));
    // A plain rise: unlike in the failed and complete pop-ups, its end does not enable touches.
    lamppost->runAction(rise({600.0f, 576.0f}, 0.08f, 0.5f));
    addWatchButton(menu, layer.getLevelNumber() - 1);
    menu->setDefaultFocusItem(restart);
    return menu;
}
