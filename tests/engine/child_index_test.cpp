// The child index on its own: told what happens to a long child list, it
// lists for any view at least every child whose box meets that view, each
// once and in drawing order, and leaves most of the far ones out.
//
// The list's node is never visited here, so it keeps no index of its own and
// the index under test is the only one its children are listed in; the test
// tells it of each change as the node would.
#include "child_index.h"

#include <algorithm>
#include <limits>
#include <unordered_map>
#include <vector>

#include "engine/base.h"
#include "engine/sprite.h"
#include "engine_fixture.h"

using namespace engine;

namespace {

class ChildIndexTest : public engine_test::EngineFixture {
  protected:
    void SetUp() override {
        EngineFixture::SetUp();
        m_layer = Node::create();
    }
    void TearDown() override {
        m_layer = nullptr;
        EngineFixture::TearDown();
    }

    unsigned m_seed = 17u;
    int next(int range) {
        m_seed = m_seed * 1103515245u + 12345u;
        return static_cast<int>((m_seed >> 8) % static_cast<unsigned>(range));
    }

    Node& layer() { return *m_layer; }

    Node* add(Node* child, int z = 0) {
        layer().addChild(child, z);
        m_index.added(*child);
        return child;
    }
    Sprite* addPicture() {
        Sprite* sprite = Sprite::create("button.png");
        sprite->setPosition({static_cast<float>(next(1400) - 300), static_cast<float>(next(8000) - 3000)});
        add(sprite, next(3) - 1);
        return sprite;
    }
    void remove(Node* child) {
        m_index.removed(*child);
        child->removeFromParent();
    }
    void move(Node* child, Vec2 to) {
        child->setPosition(to);
        m_index.moved(*child);
    }

    const std::vector<Node*>& listFor(const Rect& view) {
        layer().sortAllChildren();
        m_index.sorted();
        return m_index.childrenToVisit(layer().getChildren(), view);
    }

    // Every child meeting the view is listed, and the listing holds children
    // only, each once, in the list's drawing order.
    void expectListingCovers(const std::vector<Node*>& listed, const Rect& view, int step) {
        std::unordered_map<const Node*, std::size_t> place;
        const std::vector<Node*>& children = layer().getChildren();
        for (std::size_t i = 0; i < children.size(); ++i) place[children[i]] = i;
        std::size_t previous = 0;
        for (std::size_t k = 0; k < listed.size(); ++k) {
            auto it = place.find(listed[k]);
            ASSERT_NE(it, place.end()) << "step " << step << ": listed a node that is not a child";
            if (k > 0) {
                ASSERT_GT(it->second, previous) << "step " << step << ": out of drawing order";
            }
            previous = it->second;
        }
        std::unordered_map<const Node*, bool> isListed;
        for (const Node* node : listed) isListed[node] = true;
        for (const Node* child : children) {
            if (child->getBoundingBox().intersectsRect(view)) {
                ASSERT_TRUE(isListed[child]) << "step " << step << ": a child in view was left out";
            }
        }
    }

    RefPtr<Node> m_layer;
    ChildIndex m_index;
};

TEST_F(ChildIndexTest, ListsEveryChildInViewInDrawingOrderThroughMovesAndChanges) {
    std::vector<Sprite*> pictures;
    for (int i = 0; i < 400; ++i) pictures.push_back(addPicture());
    std::size_t listedAtMost = 0;
    for (int step = 0; step < 400; ++step) {
        for (int k = 0; k < 5 && !pictures.empty(); ++k) {
            Sprite* picture = pictures[static_cast<std::size_t>(next(static_cast<int>(pictures.size())))];
            switch (next(6)) {
                case 0:
                    move(picture, picture->getPosition() + Vec2(0.0f, static_cast<float>(next(2000) - 1000)));
                    break;
                case 1:
                    picture->setRotation(static_cast<float>(next(360)));
                    m_index.moved(*picture);
                    break;
                case 2:
                    picture->setScale(0.5f + static_cast<float>(next(40)) / 10.0f);
                    m_index.moved(*picture);
                    break;
                case 3:
                    picture->setLocalZOrder(next(3) - 1);
                    break;
                case 4:
                    std::erase(pictures, picture);
                    remove(picture);
                    break;
                default:
                    pictures.push_back(addPicture());
                    break;
            }
        }
        const Rect view(static_cast<float>(next(400) - 200), static_cast<float>(next(6000) - 2500), 770.0f,
                        1026.0f);
        const std::vector<Node*>& listed = listFor(view);
        expectListingCovers(listed, view, step);
        if (HasFatalFailure()) return;
        listedAtMost = std::max(listedAtMost, listed.size());
    }
    // A view a ninth of the height sees far fewer than all of them.
    EXPECT_LT(listedAtMost, pictures.size() / 2);
}

// A view scrolled by a camera a few points a frame, up and back down, and
// sideways now and then: the listing kept from the last view must not miss
// what came into this one.
TEST_F(ChildIndexTest, AViewScrollingByLittleStepsMissesNothingThatComesIntoIt) {
    std::vector<Sprite*> pictures;
    for (int i = 0; i < 300; ++i) pictures.push_back(addPicture());
    layer().sortAllChildren();
    m_index.sorted();
    Rect view(0.0f, -2800.0f, 770.0f, 1026.0f);
    for (int step = 0; step < 3000; ++step) {
        view.origin.y += step < 2000 ? 3.7f : -5.3f;
        if (step % 500 == 250) view.origin.x += 40.0f;
        if (step % 97 == 0) {
            Sprite* picture = pictures[static_cast<std::size_t>(next(static_cast<int>(pictures.size())))];
            move(picture, {view.getMidX(), view.getMaxY() + static_cast<float>(next(600))});
        }
        const std::vector<Node*>& listed = m_index.childrenToVisit(layer().getChildren(), view);
        expectListingCovers(listed, view, step);
        if (HasFatalFailure()) return;
    }
}

TEST_F(ChildIndexTest, WhatIsNotALeafPictureWithAFiniteBoxIsListedForEveryView) {
    for (int i = 0; i < 100; ++i) addPicture();
    const Vec2 farAway(5000.0f, 50000.0f);
    Node* plain = add(Node::create());  // draws wherever it likes
    plain->setPosition(farAway);
    Sprite* withChild = Sprite::create("button.png");  // its child may draw outside its box
    withChild->addChild(Sprite::create("button.png"));
    add(withChild)->setPosition(farAway);
    Sprite* unbounded = Sprite::create("button.png");
    add(unbounded)->setScale(std::numeric_limits<float>::infinity());
    Sprite* laterParent = Sprite::create("button.png");
    add(laterParent)->setPosition(farAway);

    const Rect view(0.0f, 0.0f, 768.0f, 1024.0f);
    const auto isListed = [&](const Node* node) {
        const std::vector<Node*>& listed = listFor(view);
        return std::find(listed.begin(), listed.end(), node) != listed.end();
    };
    EXPECT_TRUE(isListed(plain));
    EXPECT_TRUE(isListed(withChild));
    EXPECT_TRUE(isListed(unbounded));
    EXPECT_FALSE(isListed(laterParent));
    // A listed picture that gains a child is no longer a leaf: its parent reports it.
    laterParent->addChild(Sprite::create("button.png"));
    m_index.moved(*laterParent);
    EXPECT_TRUE(isListed(laterParent));
}

TEST_F(ChildIndexTest, CountsChangesOfTheListButNotMoves) {
    for (int i = 0; i < 100; ++i) addPicture();
    listFor({0.0f, 0.0f, 768.0f, 1024.0f});
    const unsigned before = m_index.changes();
    Node* picture = layer().getChildren().front();
    move(picture, {10.0f, 10.0f});
    EXPECT_EQ(m_index.changes(), before);
    addPicture();
    EXPECT_EQ(m_index.changes(), before + 1);
    remove(picture);
    EXPECT_EQ(m_index.changes(), before + 2);
    m_index.sorted();
    EXPECT_EQ(m_index.changes(), before + 3);
}

}  // namespace
