// Per-frame callbacks of nodes (internal; nodes are the public face).
#pragma once

#include <functional>
#include <string>
#include <vector>

namespace engine {

class Node;

class Scheduler {
  public:
    void schedule(Node* target, const std::string& key, std::function<void(float)> callback);
    void unschedule(Node* target, const std::string& key);
    void unscheduleAll(Node* target);
    bool isScheduled(const Node* target, const std::string& key) const;
    void clear();
    // Runs the callbacks of active nodes in scheduling order. Callbacks
    // scheduled during the update first run in the next frame.
    void update(float dt);
    std::size_t size() const;
    // Whether a callback would run in the next update (its node is active).
    bool hasActiveCallbacks() const;

  private:
    struct Entry {
        Node* target;
        std::string key;
        std::function<void(float)> callback;
        bool removed = false;
    };
    void sweep();

    std::vector<Entry> m_entries;
    int m_updating = 0;
    bool m_needsSweep = false;
};

}  // namespace engine
