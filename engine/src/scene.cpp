/*
 * Builds scenes and layers sized to the window, plus a layer that paints a solid rectangle. The
 * window size is read once, at construction, and nothing here follows later changes. LayerColor
 * keeps its colour as node colour and opacity, and draw receives both as arguments.
 */
#include "engine/scene.h"

#include <typeinfo>

#include "engine/director.h"
#include "engine/draw.h"

namespace engine {

namespace {
void fillScreen(Node* node) {
    node->setIgnoreAnchorPointForPosition(true);
    node->setAnchorPoint({0.5f, 0.5f});
    node->setContentSize(Director::getInstance()->getWinSize());
}
}  // namespace

Scene::Scene() {
    fillScreen(this);
}
Scene* Scene::create() {
    return autoreleased(new Scene());
}

Layer::Layer() {
    fillScreen(this);
}
Layer* Layer::create() {
    return autoreleased(new Layer());
}

// The colour's alpha becomes the node's opacity, since setColor takes only red, green and blue.
LayerColor::LayerColor(Color4B color, Size size) {
    setContentSize(size);
    setColor({color.r, color.g, color.b});
    setOpacity(color.a);
}

LayerColor* LayerColor::create(Color4B color) {
    return autoreleased(new LayerColor(color, Director::getInstance()->getWinSize()));
}

LayerColor* LayerColor::create(Color4B color, float width, float height) {
    return autoreleased(new LayerColor(color, Size(width, height)));
}

void LayerColor::draw(DrawContext& context, const AffineTransform& transform, std::uint8_t opacity,
                      Color3B color) {
    const Size size = getContentSize();
    // The rectangle starts at the local origin; transform places it on screen.
    context.addColorRect(transform, {0.0f, 0.0f, size.width, size.height},
                         {color.r, color.g, color.b, opacity});
}

// Its own class only: a subclass may draw from state of its own.
bool Scene::hasReportedDrawing() const {
    // typeid gives the object's dynamic type, so a subclass that does not override this gets
    // false.
    return typeid(*this) == typeid(Scene);
}

bool Layer::hasReportedDrawing() const {
    return typeid(*this) == typeid(Layer);
}

bool LayerColor::hasReportedDrawing() const {
    return typeid(*this) == typeid(LayerColor);
}

}  // namespace engine
