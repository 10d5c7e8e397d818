/*
 * Holds callbacks identified by target and key and runs them on each update. Removal has two
 * stages: entries are marked, then sweep() erases them, at once when idle or after the outermost
 * update() when a callback asked for it. Queries therefore skip marked entries. Targets are raw
 * pointers that get dereferenced, so a node's entries must be unscheduled before it is destroyed.
 */
#include "scheduler.h"

#include <algorithm>

#include "engine/node.h"

namespace engine {

void Scheduler::schedule(Node* target, const std::string& key, std::function<void(float)> callback) {
    for (Entry& entry : m_entries) {
        // A live match is replaced in place and keeps its turn; a marked one is passed over, so
        // rescheduling after a removal appends a new entry.
        if (!entry.removed && entry.target == target && entry.key == key) {
            entry.callback = std::move(callback);
            return;
        }
    }
    m_entries.push_back(Entry{target, key, std::move(callback)});
}

void Scheduler::unschedule(Node* target, const std::string& key) {
    for (Entry& entry : m_entries) {
        if (entry.target == target && entry.key == key) {
            entry.removed = true;
            m_needsSweep = true;
        }
    }
    sweep();
}

void Scheduler::unscheduleAll(Node* target) {
    for (Entry& entry : m_entries) {
        if (entry.target == target) {
            entry.removed = true;
            m_needsSweep = true;
        }
    }
    sweep();
}

bool Scheduler::isScheduled(const Node* target, const std::string& key) const {
    return std::any_of(m_entries.begin(), m_entries.end(),
                       [&](const Entry& e) { return !e.removed && e.target == target && e.key == key; });
}

void Scheduler::clear() {
    for (Entry& entry : m_entries) entry.removed = true;
    m_needsSweep = true;
    sweep();
}

std::size_t Scheduler::size() const {
    return static_cast<std::size_t>(
        std::count_if(m_entries.begin(), m_entries.end(), [](const Entry& e) { return !e.removed; }));
}

bool Scheduler::hasActiveCallbacks() const {
    return std::any_of(m_entries.begin(), m_entries.end(),
                       [](const Entry& e) { return !e.removed && e.target->isActive(); });
}

void Scheduler::update(float dt) {
    // A depth rather than a flag: if a callback calls update() again, the inner call drops it from
    // 2 to 1 and nothing is erased under the outer loop.
    ++m_updating;
    // Entries added meanwhile wait for the next frame; indices stay valid
    // because removal only marks entries until the sweep.
    const std::size_t count = m_entries.size();
    for (std::size_t i = 0; i < count; ++i) {
        // The mark is tested first, so the target of a removed entry is not dereferenced.
        if (m_entries[i].removed || !m_entries[i].target->isActive()) continue;
        // Copy: the callback may reschedule its own key and replace the function.
        auto callback = m_entries[i].callback;
        callback(dt);
    }
    --m_updating;
    sweep();
}

void Scheduler::sweep() {
    // Returning early leaves m_needsSweep set for the sweep that ends the outermost update.
    if (m_updating > 0 || !m_needsSweep) return;
    std::erase_if(m_entries, [](const Entry& e) { return e.removed; });
    m_needsSweep = false;
}

}  // namespace engine
