// The settings store: the few typed values the game remembers between launches.
//
// Booleans and 32-bit integers by key. A write is visible to the next read at
// once and is made durable by the store itself: every write rewrites the file
// atomically (temporary file, sync, rename), so a killed process leaves the old
// or the new settings, never a broken file. A missing or unreadable file reads
// as empty (every key gives its missing-key value). Not a save-game database:
// no strings, no deletion, no history.
#pragma once

#include <cstdint>
#include <map>
#include <string>

namespace engine {

class SettingsStore {
public:
    // The process-wide store. Its folder is the user's data folder unless
    // setDirectory was called before the first use.
    static SettingsStore* getInstance();

    // Points the store at a folder (tests, tools, --settings-dir) and reloads
    // from the file there. Pending values of the previous folder are dropped.
    void setDirectory(const std::string& directory);
    const std::string& getDirectory() const { return m_directory; }
    // Full path of the settings file.
    std::string getFilePath() const;

    bool getBoolForKey(const std::string& key, bool missingValue = false) const;
    std::int32_t getIntegerForKey(const std::string& key, std::int32_t missingValue = 0) const;
    void setBoolForKey(const std::string& key, bool value);
    void setIntegerForKey(const std::string& key, std::int32_t value);
    // Makes every write durable now (each write already is; kept for callers
    // that ask for it explicitly).
    void flush();

    bool hasKey(const std::string& key) const;
    // Number of keys currently held (tests check what a launch wrote).
    std::size_t keyCount() const { return m_values.size(); }

    // The user's data folder for Wobbity ($XDG_DATA_HOME/wobbity or
    // ~/.local/share/wobbity).
    static std::string defaultDirectory();

private:
    struct Value {
        bool isBool = false;
        std::int32_t number = 0;
    };

    SettingsStore();
    void load();
    bool save() const;

    std::string m_directory;
    std::map<std::string, Value> m_values;
};

}  // namespace engine
