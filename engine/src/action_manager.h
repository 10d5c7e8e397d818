// Running actions of nodes (internal; Node::runAction is the public face).
#pragma once

#include <vector>

#include "engine/actions.h"
#include "engine/base.h"

namespace engine {

class Action;
class Node;

class ActionManager {
  public:
    void addAction(Action* action, Node* target);
    void removeAction(Action* action);
    void removeAllActionsFromTarget(Node* target);
    void removeActionByTag(int tag, Node* target);
    Action* getActionByTag(int tag, const Node* target) const;
    std::size_t getNumberOfRunningActionsInTarget(const Node* target) const;
    void clear();
    // Whether an action would step in the next update (its node is active).
    bool hasActiveActions() const;
    // Steps the actions of active nodes, in the order they were run.
    void update(float dt);

  private:
    struct Entry {
        RefPtr<Action> action;
        Node* target;
        bool removed = false;
    };
    void finish(Entry& entry);
    void sweep();

    std::vector<Entry> m_entries;
    int m_updating = 0;
    bool m_needsSweep = false;
};

}  // namespace engine
