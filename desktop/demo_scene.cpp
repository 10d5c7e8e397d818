#include "demo_scene.h"

#include "engine/actions.h"
#include "engine/files.h"
#include "engine/label.h"
#include "engine/sprite.h"

namespace desktop {

using namespace engine;

DemoScene* DemoScene::create() {
    auto* scene = new DemoScene();
    scene->build();
    return autoreleased(scene);
}

void DemoScene::build() {
    addChild(LayerColor::create(kDemoSkyColor));
    addChild(LayerColor::create(kDemoGroundColor, 768.0f, kDemoGroundHeight));
    // The resources' font where it is built; the default sans otherwise.
    Label* title = Label::createWithSystemFont("Wobbity", "fonts/arial.ttf", kDemoTitleSize);
    title->setPosition(kDemoTitlePosition);
    title->enableShadow();
    addChild(title);
    m_car = makeCar();
    m_car->setPosition(kDemoCarLeft);
    addChild(m_car);
    driveBackAndForth();
}

Node* DemoScene::makeCar() const {
    if (FileUtils::getInstance()->isFileExist(kDemoCarPicture)) {
        Sprite* car = Sprite::create(kDemoCarPicture);
        const Size size = car->getContentSize();
        if (size.width > 0.0f) car->setScale(kDemoCarSize / size.width);
        return car;
    }
    // No built pictures: a flat square in the car's place, centred on the position.
    Node* car = Node::create();
    LayerColor* body = LayerColor::create(kDemoCarColor, kDemoCarSize, kDemoCarSize);
    body->setPosition(-kDemoCarSize * 0.5f, -kDemoCarSize * 0.5f);
    car->addChild(body);
    return car;
}

void DemoScene::driveBackAndForth() {
    // The sequence ends by starting a fresh copy of itself, so it never stops.
    m_car->runAction(Sequence::create(MoveTo::create(kDemoDriveSeconds, kDemoCarRight),
                                      MoveTo::create(kDemoDriveSeconds, kDemoCarLeft),
                                      CallFunc::create([this] { driveBackAndForth(); })));
}

}  // namespace desktop
