// Scenes and layers: the roots and the full-screen groups of the scene graph.
//
// A Scene is what the director runs; a Layer is a full-screen group inside it;
// a LayerColor fills its area with one colour. Both take the visible size and
// place their origin at their position. Not screens with logic: game screens
// derive from these and build themselves.
#pragma once

#include "engine/node.h"

namespace engine {

class Scene : public Node {
  public:
    static Scene* create();
    const char* getClassName() const override { return "Scene"; }

  protected:
    bool hasReportedDrawing() const override;
    Scene();
};

class Layer : public Node {
  public:
    static Layer* create();
    const char* getClassName() const override { return "Layer"; }

  protected:
    bool hasReportedDrawing() const override;
    Layer();
};

class LayerColor : public Layer {
  public:
    // Fills the whole visible area.
    static LayerColor* create(Color4B color);
    static LayerColor* create(Color4B color, float width, float height);
    const char* getClassName() const override { return "LayerColor"; }

    void draw(DrawContext& context, const AffineTransform& transform, std::uint8_t opacity,
              Color3B color) override;

  protected:
    bool hasReportedDrawing() const override;
    LayerColor(Color4B color, Size size);
};

}  // namespace engine
