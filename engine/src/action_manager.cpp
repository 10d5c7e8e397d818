/*
 * Keeps a list of actions with their nodes and steps them once per update. Removal has two stages:
 * finish marks an entry and stops its action, and sweep erases marked entries once no update is
 * running. This lets an action's step add or remove actions, its own included, without disturbing
 * the loop. Nodes are held by plain pointer, so a node's actions must be removed before it is
 * destroyed.
 */
#include "action_manager.h"

#include <algorithm>

#include "engine/actions.h"
#include "engine/node.h"

namespace engine {

void ActionManager::addAction(Action* action, Node* target) {
    if (!action || !target) return;
    m_entries.push_back(Entry{RefPtr<Action>(action), target});
    action->startWithTarget(target);
}

// The mark is set before stop runs, so a removal triggered from within stop finds the entry
// already finished and does not stop it twice.
void ActionManager::finish(Entry& entry) {
    if (entry.removed) return;
    entry.removed = true;
    m_needsSweep = true;
    // Keep the action alive through its stop even if the entry was its last holder.
    RefPtr<Action> keep = entry.action;
    keep->stop();
}

void ActionManager::removeAction(Action* action) {
    for (Entry& entry : m_entries) {
        if (entry.action.get() == action) finish(entry);
    }
    sweep();
}

void ActionManager::removeAllActionsFromTarget(Node* target) {
    for (Entry& entry : m_entries) {
        if (entry.target == target) finish(entry);
    }
    sweep();
}

void ActionManager::removeActionByTag(int tag, Node* target) {
    // Only the first live match in running order is removed; others with the same tag keep
    // running.
    for (Entry& entry : m_entries) {
        if (!entry.removed && entry.target == target && entry.action->getTag() == tag) {
            finish(entry);
            break;
        }
    }
    sweep();
}

Action* ActionManager::getActionByTag(int tag, const Node* target) const {
    for (const Entry& entry : m_entries) {
        if (!entry.removed && entry.target == target && entry.action->getTag() == tag)
            return entry.action.get();
    }
    return nullptr;
}

std::size_t ActionManager::getNumberOfRunningActionsInTarget(const Node* target) const {
    return static_cast<std::size_t>(std::count_if(m_entries.begin(), m_entries.end(), [&](const Entry& e) {
        return !e.removed && e.target == target;
    }));
}

void ActionManager::clear() {
    for (Entry& entry : m_entries) finish(entry);
    sweep();
}

bool ActionManager::hasActiveActions() const {
    // The removed test comes first because a finished entry's node may no longer exist.
    return std::any_of(m_entries.begin(), m_entries.end(),
                       [](const Entry& e) { return !e.removed && e.target->isActive(); });
}

void ActionManager::update(float dt) {
    ++m_updating;
    // The count is taken once, so actions added by a step wait for the next update. Entries are
    // reached by index because such an addition can reallocate the vector and invalidate
    // references.
    const std::size_t count = m_entries.size();
    for (std::size_t i = 0; i < count; ++i) {
        if (m_entries[i].removed || !m_entries[i].target->isActive()) continue;
        RefPtr<Action> action = m_entries[i].action;
        action->step(dt);
        // The step may have stopped it (a call-function removing its node) or finished it.
        if (!m_entries[i].removed && action->isDone()) finish(m_entries[i]);
    }
    --m_updating;
    sweep();
}

// While an update is on the stack, erasing would shift the indices it walks. The counter, unlike a
// flag, also covers an update called from within another: only the outermost one sweeps.
void ActionManager::sweep() {
    if (m_updating > 0 || !m_needsSweep) return;
    std::erase_if(m_entries, [](const Entry& e) { return e.removed; });
    m_needsSweep = false;
}

}  // namespace engine
