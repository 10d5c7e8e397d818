// The settings store: the few typed values the game remembers between launches.
//
// Booleans and 32-bit integers by key. A write is visible to the next read at
// once and is made durable by the store itself: every write (or every Batch of
// writes) rewrites the file atomically (temporary file, sync, rename, sync of
// the folder), so a killed process leaves the old or the new settings, never a
// broken file. A missing or unreadable file reads as the last good copy when
// one is kept, else as empty (every key gives its missing-key value); a file
// that fails its checks is left as it is until the next write replaces it.
// When a write cannot reach the disk the old file stays as it was, the value
// stays in memory, one warning is logged (not again until a write has
// succeeded), and the next write (or flush) tries again. Not a save-game
// database: no strings, no deletion, no history.
//
// Several games may share a folder. A save takes an exclusive lock on
// "settings.txt.lock" there, reads the file again, applies only the keys this
// store changed since its last save, and replaces the file; its temporary
// files carry the process id. A lock that another game holds for longer than
// a moment fails the save like a full disk (warning, retried at the next
// write): a save never hangs.
//
// A store given a save worker (setSaveWorker: the desktop program's, while it
// plays) hands each save to it instead of making it in the write: the frame
// that crosses a checkpoint or ends a level waits for no lock and no disk
// sync. The value is read back at once as always; the file follows a moment
// later, saves in the order of their writes. flush() and finishSaves() wait
// for the saves handed in, and flush() makes what is left durable before it
// returns. Warnings, and what other games saved meanwhile, are taken in by
// the next write, flush or finishSaves, on the game's thread.
//
// The file, "settings.txt" in the store's folder, is text (owner-only, 0600):
//
//     wobbity-settings 1
//     i Level=16
//     b isnotFirstLaunch=1
//     crc32 a766e7e0
//
// The first line names the format and its version. Each entry is "b KEY=0|1"
// or "i KEY=DECIMAL", sorted by key (bytewise); in KEY every byte outside '!'..'~', and
// '%' and '=', is written as %XX. The last line holds the CRC-32 (the zlib
// polynomial, 8 lower-case hex digits) of every byte before it, and the file
// ends with its newline. Anything else, a newer version included, is not a
// settings file. Files are opened without blocking and read only when they are
// regular files (a FIFO or a device in their place reads as broken), and at
// most kMaxFileBytes of them: a write that would make the file larger is
// refused up front (the value is not taken, the file stays, one warning).
//
// The last good copy, "settings.txt.bak" beside it, is the file as it was
// before the latest write: each write first links the current file (when it
// reads whole) to a temporary name, or writes a copy there where the file
// system has no hard links, then renames that over the copy, and only then
// renames the new file over the settings file. It is read only when the
// settings file is missing or broken.
#pragma once

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <set>
#include <string>

namespace engine {

class BackgroundWork;

// The system calls of one save, in the order they are made.
enum class SettingsFileStep {
    MakeFolder,
    OpenLock,
    Lock,
    OpenTemporary,
    Write,
    SyncFile,
    CloseFile,
    LinkBackup,
    // Only where the file system refuses the link: the copy written instead.
    OpenBackupCopy,
    WriteBackupCopy,
    SyncBackupCopy,
    CloseBackupCopy,
    RenameBackup,
    Rename,
    OpenFolder,
    SyncFolder,
    CloseFolder
};

// Fault injection for tests: returns 0 to let the step run, or an errno value
// to make it fail as if the system had refused it.
using SettingsFaultHook = std::function<int(SettingsFileStep)>;

class SettingsStore {
  public:
    static constexpr const char* kFileName = "settings.txt";
    static constexpr const char* kBackupFileName = "settings.txt.bak";
    static constexpr const char* kLockFileName = "settings.txt.lock";
    static constexpr int kFormatVersion = 1;
    // A settings file holds a few dozen lines; anything far larger is not ours.
    // The reader refuses a larger file and the writer never makes one.
    static constexpr std::size_t kMaxFileBytes = 1u << 20;

    // Holds back the saves of the writes made while it lives and saves them
    // together when the last one ends, so they reach the disk in one step.
    class Batch {
      public:
        explicit Batch(SettingsStore& store);
        ~Batch();
        Batch(const Batch&) = delete;
        Batch& operator=(const Batch&) = delete;

      private:
        SettingsStore& m_store;
    };

    // The process-wide store. Its folder is the user's data folder unless
    // setDirectory was called before the first use.
    static SettingsStore* getInstance();

    // A store of its own over a folder (tools and tests); it reads the file at
    // once. Two stores over one folder do not see each other's writes.
    explicit SettingsStore(std::string directory);
    // Waits for the saves handed to a worker (without taking in their warnings).
    ~SettingsStore();
    SettingsStore(const SettingsStore&) = delete;
    SettingsStore& operator=(const SettingsStore&) = delete;

    // Hands the saves of later writes to `worker`; null makes every write save
    // at once again, once the saves handed in have ended. Game thread only.
    void setSaveWorker(BackgroundWork* worker);
    // Blocks until every save handed to the worker has ended, and takes in
    // what they found (warnings, values other games saved).
    void finishSaves();

    // Points the store at a folder (tests, tools, --settings-dir) and reloads
    // from the file there. Pending values of the previous folder are dropped.
    void setDirectory(const std::string& directory);
    const std::string& getDirectory() const;
    // Full path of the settings file.
    std::string getFilePath() const;
    // Full path of the last good copy.
    std::string getBackupPath() const;

    // A value of the other type reads as 0 / 1 (an integer as true when not 0).
    // A write that would make the file larger than kMaxFileBytes is refused:
    // the key keeps what it held, and one warning says so.
    bool getBoolForKey(const std::string& key, bool missingValue = false) const;
    std::int32_t getIntegerForKey(const std::string& key, std::int32_t missingValue = 0) const;
    void setBoolForKey(const std::string& key, bool value);
    void setIntegerForKey(const std::string& key, std::int32_t value);
    // Makes every write durable now (each write already is; a write that
    // failed is tried again here). Inside a Batch it is the batch's end that
    // saves: the batch's writes reach the disk together, in one save.
    void flush();

    bool hasKey(const std::string& key) const;
    // Number of keys currently held (tests check what a launch wrote).
    std::size_t keyCount() const;
    // True while a write has not reached the disk (the last save failed, or
    // a worker is still saving it).
    bool hasUnsavedChanges() const { return !m_changedKeys.empty() || m_savesInFlight > 0; }

    // The user's data folder for Wobbity ($XDG_DATA_HOME/wobbity or
    // ~/.local/share/wobbity).
    static std::string defaultDirectory();

    // Installs (or, with an empty function, removes) the fault hook of every store.
    static void setFaultHookForTesting(SettingsFaultHook hook);
    // Called after every save that reached the folder (a web page copies the
    // folder to the browser's lasting storage then); empty removes it.
    static void setSavedHook(std::function<void()> hook);

    // One stored value: a boolean is kept as 0 or 1.
    struct Value {
        bool isBool = false;
        std::int32_t number = 0;
    };

  private:
    struct SaveRequest;
    struct SaveOutcome;
    struct SaveMailbox;

    SettingsStore();
    // The process-wide store reads its folder on first use, so a folder named
    // before then is the only one it ever touches.
    void ensureLoaded() const;
    void load() const;
    void setValue(const std::string& key, Value value);
    // Saves the changed keys, here or on the worker; a save that fails keeps
    // the values in memory with one warning.
    void persist();
    // Saves here and now, whatever the worker.
    void saveNow();
    SaveRequest takeRequest();
    static SaveOutcome save(const SaveRequest& request);
    void takeOutcome(SaveOutcome outcome);
    void takeFinishedSaves(bool wait);

    mutable std::string m_directory;
    mutable std::map<std::string, Value> m_values;
    // The keys written since the last save that reached the disk: what a save
    // applies over the file as another game may have left it.
    std::set<std::string> m_changedKeys;
    // Keys of the saves a worker has not finished, each with their count:
    // what the file held when those saves read it must not undo them.
    std::map<std::string, int> m_keysBeingSaved;
    BackgroundWork* m_saveWorker = nullptr;
    std::shared_ptr<SaveMailbox> m_mailbox;  // where the worker leaves what each save found
    std::size_t m_savesInFlight = 0;         // handed in, outcome not yet taken in
    int m_batchDepth = 0;
    mutable bool m_isLoaded = false;
    mutable bool m_hasWarned = false;
};

}  // namespace engine
