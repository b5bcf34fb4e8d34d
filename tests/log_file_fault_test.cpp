// The log-file engine over file primitives of our own: an in-memory folder that can
// fail any call with any error a primitive returns, and that can crash at any call,
// losing what was not yet on the disk. Every failure and every crash point of a start,
// a save, End and an import is tried, one by one, and after each no record that was
// whole before is lost or doubled.
#include "colourlog/colour_log.h"
#include "platform/platform.h"
#include "platform/shared/logfile/log_file.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <functional>
#include <map>
#include <set>
#include <string>
#include <vector>

namespace {

using Offset = FileOffset;

// ---- The folder.

enum Primitive : int {
    CLAIM,
    OPEN,
    CREATE,
    READ,
    WRITE,
    SYNC,
    SIZE,
    CONFIRM,
    TRUNCATE,
    CLOSE,
    REMOVE,
    PRIMITIVE_COUNT
};

const char *const PRIMITIVE_NAMES[] = {"fileClaim",    "fileOpen",  "fileCreate", "fileRead",
                                       "fileWrite",    "fileSync",  "fileSize",   "fileConfirm",
                                       "fileTruncate", "fileClose", "fileRemove"};

constexpr FileError IO_ERROR = 5;
constexpr FileError NOT_A_FILE = 21;

// How a failed call fails. Most return the error having done nothing; some do part of
// their work first, as a host does when the data went in but the folder's sync failed.
enum class Failure : std::uint8_t {
    Error,        // the error, nothing done
    ErrorAfter,   // the change made (not yet on the disk), then the error
    ShortWrite,   // half the bytes taken, no error
    NothingTaken, // no byte taken, no error
};

struct Fault {
    FileError error;
    Failure how;
    const char *name;
};

// What each primitive can answer besides success.
std::vector<Fault> faultsOf(int primitive)
{
    switch (primitive) {
    case CLAIM:
        return {{IO_ERROR, Failure::Error, "I/O error"}, {FILE_IN_USE, Failure::Error, "in use"}};
    case OPEN:
        return {{IO_ERROR, Failure::Error, "I/O error"}, {NOT_A_FILE, Failure::Error, "not a file"}};
    case CREATE:
        return {{IO_ERROR, Failure::Error, "I/O error"},
                {FILE_NO_SPACE, Failure::Error, "no space"},
                {IO_ERROR, Failure::ErrorAfter, "made, folder not synced"}};
    case WRITE:
        return {{IO_ERROR, Failure::Error, "I/O error"},
                {FILE_NO_SPACE, Failure::Error, "no space"},
                {FILE_OK, Failure::ShortWrite, "short write"},
                {FILE_OK, Failure::NothingTaken, "nothing taken"}};
    case SYNC:
        return {{IO_ERROR, Failure::Error, "I/O error"}, {FILE_NO_SPACE, Failure::Error, "no space"}};
    case CONFIRM:
        return {{IO_ERROR, Failure::Error, "I/O error"}, {FILE_REMOVED, Failure::Error, "removed"}};
    case REMOVE:
        return {{IO_ERROR, Failure::Error, "I/O error"},
                {IO_ERROR, Failure::ErrorAfter, "removed, folder not synced"}};
    default:
        return {{IO_ERROR, Failure::Error, "I/O error"}};
    }
}

struct Inode {
    std::string now;     // what a reader sees
    std::string durable; // what is on the disk
};

struct Handle {
    int inode = -1;
    Offset position = 0;
    bool open = false;
};

// The folder as the program sees it and as the disk holds it.
struct Folder {
    std::vector<Inode> inodes;
    std::map<std::string, int> names;        // now
    std::map<std::string, int> durableNames; // on the disk

    void put(const std::string &name, const std::string &contents)
    {
        inodes.push_back({contents, contents});
        names[name] = static_cast<int>(inodes.size() - 1);
        durableNames = names;
    }
    bool has(const std::string &name) const { return names.count(name) != 0; }
    std::string contents(const std::string &name) const
    {
        return has(name) ? inodes[static_cast<std::size_t>(names.at(name))].now : std::string();
    }

    // After a crash: the disk's names, and either the disk's bytes or, when the data
    // reached the disk but the folder's changes did not, the bytes last written.
    Folder crashed(bool keepData) const
    {
        Folder after;
        for (const auto &[name, inode] : durableNames) {
            const Inode &kept = inodes[static_cast<std::size_t>(inode)];
            const std::string &bytes = keepData ? kept.now : kept.durable;
            after.inodes.push_back({bytes, bytes});
            after.names[name] = static_cast<int>(after.inodes.size() - 1);
        }
        after.durableNames = after.names;
        return after;
    }
};

struct Crash {};

// The world the primitives below act on.
struct World {
    Folder folder;
    std::vector<Handle> handles;
    int calls[PRIMITIVE_COUNT] = {};
    int points = 0; // crash points passed: each call, and the inside of a change of names
    // The injected failure: the `failAt`-th call of `failing`.
    int failing = -1;
    int failAt = 0;
    Fault fault = {FILE_OK, Failure::Error, ""};
    bool failed = false; // the failure was injected
    int crashAt = -1;    // the crash point at which the program dies
    // Another program's act, just before the `meddleAt`-th call of `meddling`.
    int meddling = -1;
    int meddleAt = 0;
    std::function<void()> meddle;
};

World world;

void crashPoint()
{
    if (world.points++ == world.crashAt)
        throw Crash{};
}

// Counts the call; the fault to act on, if this is the call that fails.
const Fault *enter(int primitive)
{
    crashPoint();
    if (primitive == world.meddling && world.calls[primitive] + 1 == world.meddleAt)
        world.meddle();
    if (++world.calls[primitive] == world.failAt && primitive == world.failing) {
        world.failed = true;
        return &world.fault;
    }
    return nullptr;
}

Handle *handleOf(FileHandle handle)
{
    const std::size_t index = static_cast<std::size_t>(handle);
    if (index >= world.handles.size() || !world.handles[index].open)
        return nullptr;
    return &world.handles[index];
}

Inode &inodeOf(const Handle &handle)
{
    return world.folder.inodes[static_cast<std::size_t>(handle.inode)];
}

FileHandle newHandle(int inode, Offset position)
{
    world.handles.push_back({inode, position, true});
    return static_cast<FileHandle>(world.handles.size() - 1);
}

void syncFolder()
{
    crashPoint();
    world.folder.durableNames = world.folder.names;
}

} // namespace

// ---- The primitives over the folder.

FileError fileClaim(const char *)
{
    if (const Fault *fault = enter(CLAIM))
        return fault->error;
    return FILE_OK;
}

FileError fileOpen(const char *name, bool, FileHandle &handle)
{
    if (const Fault *fault = enter(OPEN))
        return fault->error;
    const auto found = world.folder.names.find(name);
    if (found == world.folder.names.end())
        return FILE_MISSING;
    handle = newHandle(found->second, 0);
    return FILE_OK;
}

FileError fileCreate(const char *name, FileHandle &handle)
{
    const Fault *fault = enter(CREATE);
    if (fault != nullptr && fault->how == Failure::Error)
        return fault->error;
    Folder &folder = world.folder;
    const auto found = folder.names.find(name);
    int inode = 0;
    if (found != folder.names.end()) {
        inode = found->second;
        folder.inodes[static_cast<std::size_t>(inode)].now.clear();
    } else {
        folder.inodes.push_back({});
        inode = static_cast<int>(folder.inodes.size() - 1);
        folder.names[name] = inode;
    }
    if (fault != nullptr)
        return fault->error; // made, but the folder never synced
    syncFolder();
    handle = newHandle(inode, 0);
    return FILE_OK;
}

FileError fileRead(FileHandle handle, Offset offset, char *bytes, std::size_t count, std::size_t &got)
{
    got = 0;
    if (const Fault *fault = enter(READ))
        return fault->error;
    Handle *open = handleOf(handle);
    if (open == nullptr)
        return IO_ERROR;
    const std::string &now = inodeOf(*open).now;
    if (offset < now.size()) {
        got = std::min(count, now.size() - offset);
        now.copy(bytes, got, offset);
    }
    // As a DOS or Windows read does: the write position follows the read.
    open->position = offset + got;
    return FILE_OK;
}

FileError fileWrite(FileHandle handle, const char *bytes, std::size_t count, std::size_t &written)
{
    written = 0;
    const Fault *fault = enter(WRITE);
    if (fault != nullptr && fault->how == Failure::Error)
        return fault->error;
    if (fault != nullptr && fault->how == Failure::NothingTaken)
        return FILE_OK;
    Handle *open = handleOf(handle);
    if (open == nullptr)
        return IO_ERROR;
    const std::size_t taken = fault != nullptr ? count / 2 : count;
    std::string &now = inodeOf(*open).now;
    if (now.size() < open->position)
        now.resize(open->position, '\0');
    now.replace(open->position, taken, bytes, taken);
    open->position += static_cast<Offset>(taken);
    written = taken;
    return FILE_OK;
}

FileError fileSync(FileHandle handle)
{
    if (const Fault *fault = enter(SYNC))
        return fault->error;
    Handle *open = handleOf(handle);
    if (open == nullptr)
        return IO_ERROR;
    inodeOf(*open).durable = inodeOf(*open).now;
    return FILE_OK;
}

FileError fileSize(FileHandle handle, Offset &size)
{
    if (const Fault *fault = enter(SIZE))
        return fault->error;
    Handle *open = handleOf(handle);
    if (open == nullptr)
        return IO_ERROR;
    size = static_cast<Offset>(inodeOf(*open).now.size());
    // As DOS finds a size: by going to the end.
    open->position = size;
    return FILE_OK;
}

FileError fileConfirm(FileHandle &handle, const char *name, Offset &size)
{
    if (const Fault *fault = enter(CONFIRM))
        return fault->error;
    Handle *open = handleOf(handle);
    if (open == nullptr)
        return IO_ERROR;
    const auto found = world.folder.names.find(name);
    if (found == world.folder.names.end() || found->second != open->inode)
        return FILE_REMOVED;
    size = static_cast<Offset>(inodeOf(*open).now.size());
    return FILE_OK;
}

FileError fileTruncate(FileHandle handle, Offset size)
{
    if (const Fault *fault = enter(TRUNCATE))
        return fault->error;
    Handle *open = handleOf(handle);
    if (open == nullptr)
        return IO_ERROR;
    std::string &now = inodeOf(*open).now;
    if (size < now.size())
        now.resize(size);
    open->position = size;
    return FILE_OK;
}

FileError fileClose(FileHandle handle)
{
    const Fault *fault = enter(CLOSE);
    // Closed whatever it answers, as a host's close is.
    if (Handle *open = handleOf(handle))
        open->open = false;
    return fault != nullptr ? fault->error : FILE_OK;
}

FileError fileRemove(const char *name)
{
    const Fault *fault = enter(REMOVE);
    if (fault != nullptr && fault->how == Failure::Error)
        return fault->error;
    world.folder.names.erase(name);
    if (fault != nullptr)
        return fault->error;
    syncFolder();
    return FILE_OK;
}

const char *fileErrorText(FileError error)
{
    switch (error) {
    case IO_ERROR:
        return "I/O error";
    case NOT_A_FILE:
        return "Is a directory";
    case FILE_NO_SPACE:
        return "No space left on device";
    case FILE_IN_USE:
        return "in use";
    case FILE_REMOVED:
        return "it was removed";
    case FILE_MISSING:
        return "No such file or directory";
    default:
        return "unknown error";
    }
}

// ---- The home around the engine: a failure ends the run by an exception.

namespace {

struct Failed {
    std::string message;
};

} // namespace

std::vector<std::string> notes;

void showPicture() {}

void hostNote(const char *message)
{
    notes.push_back(message);
}

[[noreturn]] void hostServiceFailed(const char *message)
{
    throw Failed{message};
}

namespace {

// ---- Records, each told by its description.

std::string record(const std::string &description)
{
    std::string field = description.substr(0, DESCRIPTION_WIDTH);
    field.resize(DESCRIPTION_WIDTH, ' ');
    return "'  DESCRIPTION: " + field + "\r\n'  BLUE =  63    GREEN =  23    RED =  63 \r\n" +
           "'  PALETTE <attribute>,  4134719 \r\n'\r\n";
}

const std::string FIRST = "'\r\n";
const std::size_t RECORD_SIZE = record("").size();

std::string logOf(const std::vector<std::string> &descriptions)
{
    std::string log = FIRST;
    for (const std::string &description : descriptions)
        log += record(description);
    return log;
}

// The descriptions of a log's records; false when it is not a whole log (a missing or
// empty file, or a first line cut short, is a log of none).
bool recordsOf(const std::string &contents, std::vector<std::string> &descriptions, bool allowCutEnd = false)
{
    if (contents.size() < FIRST.size())
        return FIRST.compare(0, contents.size(), contents) == 0;
    if (contents.compare(0, FIRST.size(), FIRST) != 0)
        return false;
    for (std::size_t at = FIRST.size(); at < contents.size(); at += RECORD_SIZE) {
        if (contents.size() - at < RECORD_SIZE)
            return allowCutEnd;
        const std::string one = contents.substr(at, RECORD_SIZE);
        std::string description = one.substr(16, DESCRIPTION_WIDTH);
        description.erase(description.find_last_not_of(' ') + 1);
        if (one != record(description))
            return false;
        descriptions.push_back(description);
    }
    return true;
}

void resetWorld(Folder folder)
{
    abandonTextFile();
    world = World{};
    world.folder = std::move(folder);
}

// Runs `action`; the message when a service failed, "" when it completed; a crash
// passes through.
std::string attempt(const std::function<void()> &action)
{
    try {
        action();
    } catch (const Failed &failure) {
        abandonTextFile();
        return failure.message.empty() ? "(an empty message)" : failure.message;
    }
    return {};
}

void start()
{
    claimTextFile(LOG_FILE_NAME);
    startTextFile(LOG_FILE_NAME, BACKUP_FILE_NAME, JOURNAL_FILE_NAME, KEPT_JOURNAL_FILE_NAME,
                  COLOUR_LOG_LAYOUT);
}

void save(const std::string &description)
{
    writeText(record(description));
    commitTextFile();
}

// A step to try: the folder before it, what runs before the step (not failed), the
// step itself, and the records whole before it.
struct Step {
    const char *name;
    Folder before;
    std::function<void()> prepare;
    std::function<void()> step;
    std::vector<std::string> whole;        // must be kept exactly once
    std::vector<std::string> acknowledged; // kept once the step completed
};

struct Tally {
    long calls = 0;   // injected failures tried
    long crashes = 0; // crash states tried
    long lost = 0;    // records lost, over all of them
    long doubled = 0; // records kept twice
    long unreported = 0;
    long broken = 0; // files left that are not whole logs after the recovery
};

// Whether the folder keeps every record of `whole` (and, with `complete`, of
// `acknowledged`) exactly once and nothing else twice, both files whole logs.
void checkRecords(const Folder &folder, const Step &step, bool complete, const std::string &when,
                  Tally &tally)
{
    std::vector<std::string> kept;
    const bool backupWhole = recordsOf(folder.contents(BACKUP_FILE_NAME), kept);
    const bool logWhole = recordsOf(folder.contents(LOG_FILE_NAME), kept);
    if (!backupWhole || !logWhole) {
        ++tally.broken;
        ADD_FAILURE() << when << ": " << (backupWhole ? "COLORS.TXT" : "COLORS.BAK") << " is not a whole log";
        return;
    }
    std::multiset<std::string> counts(kept.begin(), kept.end());
    std::vector<std::string> required = step.whole;
    if (complete)
        required.insert(required.end(), step.acknowledged.begin(), step.acknowledged.end());
    for (const std::string &description : required)
        if (counts.count(description) == 0) {
            ++tally.lost;
            ADD_FAILURE() << when << ": " << description << " was lost";
        }
    for (const std::string &description : std::set<std::string>(kept.begin(), kept.end()))
        if (counts.count(description) > 1) {
            ++tally.doubled;
            ADD_FAILURE() << when << ": " << description << " is kept " << counts.count(description)
                          << " times";
        }
}

// A clean start on what the step left, then the check.
void recoverAndCheck(Folder left, const Step &step, bool complete, const std::string &when, Tally &tally)
{
    resetWorld(left);
    const std::string message = attempt(start);
    abandonTextFile();
    if (!message.empty()) {
        ++tally.broken;
        ADD_FAILURE() << when << ": the next start fails: " << message;
        return;
    }
    if (world.folder.has(JOURNAL_FILE_NAME))
        ADD_FAILURE() << when << ": the next start leaves the journal";
    checkRecords(world.folder, step, complete, when + ", after the next start", tally);
}

// Runs the step once without faults and counts its calls and crash points.
void measure(const Step &step, int calls[PRIMITIVE_COUNT], int &points)
{
    resetWorld(step.before);
    step.prepare();
    const World prepared = world;
    EXPECT_EQ(attempt(step.step), "") << step.name << " runs without faults";
    for (int primitive = 0; primitive < PRIMITIVE_COUNT; ++primitive)
        calls[primitive] = world.calls[primitive] - prepared.calls[primitive];
    points = world.points - prepared.points;
    abandonTextFile();
}

// Every failure of every call of the step, then every crash point.
void tryEveryFault(const Step &step, Tally &tally)
{
    int calls[PRIMITIVE_COUNT];
    int points = 0;
    measure(step, calls, points);
    for (int primitive = 0; primitive < PRIMITIVE_COUNT; ++primitive)
        for (const Fault &fault : faultsOf(primitive))
            for (int n = 1; n <= calls[primitive]; ++n) {
                resetWorld(step.before);
                step.prepare();
                world.failing = primitive;
                world.failAt = world.calls[primitive] + n;
                world.fault = fault;
                const std::string message = attempt(step.step);
                abandonTextFile();
                ++tally.calls;
                const std::string when = std::string(step.name) + ", call " + std::to_string(n) + " of " +
                                         PRIMITIVE_NAMES[primitive] + " failing (" + fault.name + ")";
                const bool harmless = fault.how == Failure::ShortWrite;
                if (message.empty() && !harmless && fault.error != FILE_OK) {
                    // A failure the step may shrug off: a close of a file read, say.
                    checkRecords(world.folder, step, true, when + ", not reported", tally);
                } else if (!message.empty() && message.rfind("vgamix: ", 0) != 0) {
                    ++tally.unreported;
                    ADD_FAILURE() << when << ": the message \"" << message << "\"";
                }
                recoverAndCheck(world.folder, step, message.empty(), when, tally);
            }
    for (int point = 0; point < points; ++point)
        for (const bool keepData : {false, true}) {
            resetWorld(step.before);
            step.prepare();
            world.crashAt = world.points + point;
            bool crashed = false;
            try {
                attempt(step.step);
            } catch (const Crash &) {
                crashed = true;
            }
            abandonTextFile();
            ++tally.crashes;
            const std::string when =
                std::string(step.name) + ", a crash at point " + std::to_string(point) +
                (keepData ? " (the data kept, the folder's changes lost)" : " (everything unsynced lost)");
            EXPECT_TRUE(crashed) << when;
            recoverAndCheck(world.folder.crashed(keepData), step, false, when, tally);
        }
}

const std::vector<std::string> HISTORY = {"History_1", "History_2"};
const std::vector<std::string> LAST_RUN = {"Last_1", "Last_2", "Last_3"};

std::vector<std::string> joined(std::vector<std::string> a, const std::vector<std::string> &b)
{
    a.insert(a.end(), b.begin(), b.end());
    return a;
}

Folder folderOf(const char *log, const char *backup, const char *journal = nullptr)
{
    Folder folder;
    if (log != nullptr)
        folder.put(LOG_FILE_NAME, log);
    if (backup != nullptr)
        folder.put(BACKUP_FILE_NAME, backup);
    if (journal != nullptr)
        folder.put(JOURNAL_FILE_NAME, journal);
    return folder;
}

// The steps, each from a folder a user could have.
std::vector<Step> steps()
{
    const std::string history = logOf(HISTORY);
    const std::string last = logOf(LAST_RUN);
    const std::string cutShort = history + record("Last_1") + record("Last_2").substr(0, 70);
    const std::string journal = std::to_string(history.size()) + "\r\n";
    auto nothing = [] {};
    auto started = [] {
        start();
        save("Saved_1");
    };
    std::vector<Step> all;
    all.push_back({"a start with records to move",
                   folderOf(last.c_str(), history.c_str()),
                   nothing,
                   start,
                   joined(HISTORY, LAST_RUN),
                   {}});
    all.push_back(
        {"a start with no backup yet", folderOf(last.c_str(), nullptr), nothing, start, LAST_RUN, {}});
    all.push_back({"a start finishing one cut short",
                   folderOf(last.c_str(), cutShort.c_str(), journal.c_str()),
                   nothing,
                   start,
                   joined(HISTORY, LAST_RUN),
                   {}});
    // A log that an editor saved with LF line ends and its trailing spaces dropped.
    std::string edited;
    for (const char character : last)
        if (character != '\r')
            edited += character;
    for (std::size_t at = edited.find(" \n"); at != std::string::npos; at = edited.find(" \n"))
        edited.erase(at, 1);
    all.push_back({"a start with a log in another form",
                   folderOf(edited.c_str(), history.c_str()),
                   nothing,
                   start,
                   joined(HISTORY, LAST_RUN),
                   {}});
    all.push_back({"a start finishing one cut short, a log in another form",
                   folderOf(edited.c_str(), cutShort.c_str(), journal.c_str()),
                   nothing,
                   start,
                   joined(HISTORY, LAST_RUN),
                   {}});
    all.push_back({"a start with nothing to move",
                   folderOf(FIRST.c_str(), history.c_str()),
                   nothing,
                   start,
                   HISTORY,
                   {}});
    all.push_back({"a save",
                   folderOf(last.c_str(), history.c_str()),
                   started,
                   [] { save("Saved_2"); },
                   joined(joined(HISTORY, LAST_RUN), {"Saved_1"}),
                   {"Saved_2"}});
    all.push_back({"End",
                   folderOf(last.c_str(), history.c_str()),
                   started,
                   closeTextFile,
                   joined(joined(HISTORY, LAST_RUN), {"Saved_1"}),
                   {}});
    auto import = [] {
        claimTextFile(LOG_FILE_NAME);
        appendTextFile(LOG_FILE_NAME, COLOUR_LOG_LAYOUT);
        save("Imported_1");
        save("Imported_2");
        closeTextFile();
    };
    all.push_back({"an import",
                   folderOf(last.c_str(), history.c_str()),
                   nothing,
                   import,
                   joined(HISTORY, LAST_RUN),
                   {"Imported_1", "Imported_2"}});
    all.push_back({"an import into a log cut short",
                   folderOf((last + record("Never").substr(0, 99)).c_str(), history.c_str()),
                   nothing,
                   import,
                   joined(HISTORY, LAST_RUN),
                   {"Imported_1", "Imported_2"}});
    all.push_back({"an import with no log",
                   folderOf(nullptr, history.c_str()),
                   nothing,
                   import,
                   HISTORY,
                   {"Imported_1", "Imported_2"}});
    return all;
}

} // namespace

TEST(LogFileFaults, NoFailedCallAndNoCrashLosesOrDoublesARecord)
{
    Tally tally;
    for (const Step &step : steps()) {
        Tally own;
        tryEveryFault(step, own);
        std::printf("%s: %ld failed calls, %ld crash states, %ld records lost, %ld doubled, %ld broken, "
                    "%ld unreported\n",
                    step.name, own.calls, own.crashes, own.lost, own.doubled, own.broken, own.unreported);
        tally.calls += own.calls;
        tally.crashes += own.crashes;
        tally.lost += own.lost;
        tally.doubled += own.doubled;
        tally.broken += own.broken;
        tally.unreported += own.unreported;
    }
    std::printf("in all: %ld failed calls, %ld crash states, %ld records lost, %ld doubled, %ld broken, "
                "%ld unreported\n",
                tally.calls, tally.crashes, tally.lost, tally.doubled, tally.broken, tally.unreported);
    EXPECT_GT(tally.calls, 0);
    EXPECT_GT(tally.crashes, 0);
}

TEST(LogFileFaults, AJournalCutsOnlyWhatTheLogStillHolds)
{
    // The journal of each case beside a backup of two earlier runs' records and a log of
    // three. One that agrees lets the start finish an earlier one that was cut short;
    // any other cuts nothing, is kept for a look and said so, and the start goes on.
    const std::string history = logOf(HISTORY);
    const std::string last = logOf(LAST_RUN);
    const std::string partly = history + record("Last_1") + record("Last_2").substr(0, 50);
    const std::string length = std::to_string(history.size()) + "\r\n";
    const std::string fromNothing = "0\r\n";
    const std::vector<std::string> once = joined(HISTORY, LAST_RUN);
    const std::vector<std::string> doubled = joined(joined(HISTORY, {"Last_1"}), LAST_RUN);
    struct Case {
        const char *name;
        std::string backup;
        std::string journal;
        std::vector<std::string> after; // the records of the backup after the start
        bool keptAside;
    };
    const Case cases[] = {
        {"agrees: cut part of the way", partly, length, once, false},
        {"agrees: every record added", history + logOf(LAST_RUN).substr(3), length, once, false},
        {"agrees: nothing added yet", history, length, once, false},
        {"agrees: the backup was being made", FIRST + record("Last_1"), fromNothing, LAST_RUN, false},
        {"cut short while written", history, "12", once, false},
        {"0 before a history", history, fromNothing, once, true},
        {"0 before a history and a record added", history + record("Last_1"), fromNothing, doubled, true},
        {"inside a record", history + record("Last_1"), "100\r\n", doubled, true},
        {"beyond the backup's end", history, "999999\r\n", once, true},
        {"2^32, which 32 bits read as 0", history + record("Last_1"), "4294967296\r\n", doubled, true},
        {"2^64", history, "18446744073709551616\r\n", once, true},
        {"below the last record", history + record("Last_1"), std::to_string(FIRST.size()) + "\r\n", doubled,
         true},
        {"not a number", history, "COLORS\r\n", once, true},
        {"a tail that is not the log's", history + record("Elsewhere"), length,
         joined(joined(HISTORY, {"Elsewhere"}), LAST_RUN), true},
    };
    for (const Case &c : cases) {
        resetWorld(folderOf(last.c_str(), c.backup.c_str(), c.journal.c_str()));
        notes.clear();
        EXPECT_EQ(attempt(start), "") << c.name;
        abandonTextFile();
        std::vector<std::string> kept;
        EXPECT_TRUE(recordsOf(world.folder.contents(BACKUP_FILE_NAME), kept)) << c.name;
        EXPECT_EQ(kept, c.after) << c.name;
        EXPECT_EQ(world.folder.contents(LOG_FILE_NAME), FIRST) << c.name;
        EXPECT_FALSE(world.folder.has(JOURNAL_FILE_NAME)) << c.name;
        EXPECT_EQ(world.folder.has(KEPT_JOURNAL_FILE_NAME), c.keptAside) << c.name;
        if (c.keptAside) {
            EXPECT_EQ(world.folder.contents(KEPT_JOURNAL_FILE_NAME), c.journal) << c.name;
            EXPECT_EQ(notes,
                      std::vector<std::string>{"vgamix: COLORS.JNL does not agree with COLORS.BAK and "
                                               "COLORS.TXT: nothing was cut, and it is kept as COLORS.JN0"})
                << c.name;
        } else {
            EXPECT_TRUE(notes.empty()) << c.name;
        }
        // And every later start goes on as usual.
        resetWorld(world.folder);
        EXPECT_EQ(attempt(start), "") << c.name << ", the start after";
        abandonTextFile();
    }
}

TEST(LogFileFaults, AFailedStepSaysTrulyWhatFailed)
{
    // A failure that the step cannot finish through, and the message it ends with.
    const std::string history = logOf(HISTORY);
    const std::string last = logOf(LAST_RUN);
    struct Case {
        int primitive;
        int n;
        Failure how;
        const char *message;
    };
    const Case cases[] = {
        {OPEN, 1, Failure::Error, "vgamix: cannot read COLORS.TXT: I/O error"},
        {SIZE, 1, Failure::Error, "vgamix: cannot read COLORS.TXT: I/O error"},
        {SIZE, 2, Failure::Error, "vgamix: cannot read COLORS.BAK: I/O error"},
        {OPEN, 3, Failure::Error, "vgamix: cannot open COLORS.BAK: I/O error"},
        {CREATE, 1, Failure::Error, "vgamix: cannot write COLORS.JNL: I/O error"},
        {SYNC, 2, Failure::Error, "vgamix: cannot write COLORS.BAK: I/O error"},
        {REMOVE, 1, Failure::Error, "vgamix: cannot remove COLORS.TXT: I/O error"},
        {REMOVE, 1, Failure::ErrorAfter,
         "vgamix: COLORS.TXT was removed, but its folder could not be written to the disk: I/O error"},
        {CREATE, 2, Failure::Error, "vgamix: cannot create COLORS.TXT: I/O error"},
        {REMOVE, 2, Failure::Error, "vgamix: cannot remove COLORS.JNL: I/O error"},
    };
    for (const Case &c : cases) {
        resetWorld(folderOf(last.c_str(), history.c_str()));
        world.failing = c.primitive;
        world.failAt = c.n;
        world.fault = {IO_ERROR, c.how, ""};
        EXPECT_EQ(attempt(start), c.message) << PRIMITIVE_NAMES[c.primitive] << " " << c.n;
        abandonTextFile();
    }
}

TEST(LogFileFaults, ALogCutByAnotherProgramJustBeforeASaveEndsTheRunWithItsBytes)
{
    // Cut between the save's check of the log and its write: without a look at where the
    // last commit ended, the record would land past a hole of NUL bytes and the save
    // would pass.
    const std::string history = logOf(HISTORY);
    const std::string last = logOf(LAST_RUN);
    struct Case {
        const char *name;
        std::size_t cutTo; // bytes of the log left
    };
    const Case cases[] = {{"a byte cut", FIRST.size() + 2 * RECORD_SIZE - 1},
                          {"a record cut", FIRST.size() + RECORD_SIZE},
                          {"emptied", 0}};
    for (const Case &c : cases) {
        resetWorld(folderOf(last.c_str(), history.c_str()));
        start();
        save("Saved_1");
        save("Saved_2");
        world.meddling = WRITE;
        world.meddleAt = world.calls[WRITE] + 1;
        world.meddle = [&c] {
            Inode &log = world.folder.inodes[static_cast<std::size_t>(world.folder.names[LOG_FILE_NAME])];
            log.now.resize(c.cutTo);
        };
        EXPECT_EQ(attempt([] { save("Saved_3"); }), "vgamix: COLORS.TXT was changed by another program")
            << c.name;
        abandonTextFile();
    }
}
