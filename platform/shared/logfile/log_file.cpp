// The colour log's text file over the home's file primitives: buffering, CR LF,
// commits, taking back a record that could not be written whole, so that the log
// holds only whole records, and the start that adds the last run's records to the
// backup log. Freestanding, for every home alike.
#include "platform/shared/logfile/log_file.h"

#include "platform/platform.h"

namespace {

constexpr std::size_t BUFFER_SIZE = 512;
constexpr std::size_t MESSAGE_SIZE = 160;

// Static, so all zero before the first createTextFile.
struct OpenFile {
    FileHandle handle;
    bool open;
    const char *name;
    char buffer[BUFFER_SIZE];
    std::size_t buffered;
    std::uint32_t written;   // bytes that reached the file
    std::uint32_t committed; // the size of the file at the last commit
};

OpenFile file;

// Appends `text` to the message, cutting it at the buffer's end.
void append(char *message, std::size_t &length, const char *text)
{
    for (; *text != 0 && length + 1 < MESSAGE_SIZE; ++text)
        message[length++] = *text;
    message[length] = 0;
}

// Ends the run with "vgamix: <pieces...>", and ": <reason>" unless `error` is FILE_OK.
[[noreturn]] void failWith(const char *const *pieces, std::size_t count, FileError error)
{
    char message[MESSAGE_SIZE];
    std::size_t length = 0;
    append(message, length, "vgamix: ");
    for (std::size_t i = 0; i < count; ++i)
        append(message, length, pieces[i]);
    if (error != FILE_OK) {
        append(message, length, ": ");
        append(message, length, fileErrorText(error));
    }
    hostServiceFailed(message);
}

// Ends the run with a message that needs no reason after it.
[[noreturn]] void failPlainly(const char *name, const char *what)
{
    const char *const pieces[] = {name, what};
    failWith(pieces, sizeof pieces / sizeof pieces[0], FILE_OK);
}

[[noreturn]] void fail(const char *action, const char *name, FileError error)
{
    const char *const pieces[] = {"cannot ", action, " ", name};
    failWith(pieces, sizeof pieces / sizeof pieces[0], error);
}

// Cuts the open file back to its last commit; a file that holds less (someone else cut
// it) is never lengthened.
void takeBack()
{
    std::uint32_t size = 0;
    if (fileSize(file.handle, size) == FILE_OK && size > file.committed)
        static_cast<void>(fileTruncate(file.handle, file.committed));
}

[[noreturn]] void failWrite(FileError error)
{
    // Nothing more can be done if taking back fails too; the write error is the one to
    // report.
    takeBack();
    fail("write", file.name, error);
}

[[noreturn]] void failChanged()
{
    failPlainly(file.name, " was changed by another program");
}

// Writes all of the bytes, asking again after a short write; 0 bytes taken is a full disk.
FileError writeAll(FileHandle handle, const char *bytes, std::size_t count, std::size_t &done)
{
    done = 0;
    while (done < count) {
        std::size_t wrote = 0;
        const FileError error = fileWrite(handle, bytes + done, count - done, wrote);
        if (error != FILE_OK)
            return error;
        if (wrote == 0)
            return FILE_NO_SPACE;
        done += wrote;
    }
    return FILE_OK;
}

// Reads until `count` bytes are in or the file ends.
FileError readAll(FileHandle handle, std::uint32_t offset, char *bytes, std::size_t count, std::size_t &got)
{
    got = 0;
    while (got < count) {
        std::size_t part = 0;
        const FileError error =
            fileRead(handle, offset + static_cast<std::uint32_t>(got), bytes + got, count - got, part);
        if (error != FILE_OK)
            return error;
        if (part == 0)
            break;
        got += part;
    }
    return FILE_OK;
}

void flushBuffer()
{
    std::size_t done = 0;
    const FileError error = writeAll(file.handle, file.buffer, file.buffered, done);
    file.written += static_cast<std::uint32_t>(done);
    if (error != FILE_OK)
        failWrite(error);
    file.buffered = 0;
}

} // namespace

void claimTextFile(const char *name)
{
    const FileError error = fileClaim(name);
    if (error == FILE_IN_USE)
        failPlainly(name, " is in use by another vgamix");
    if (error != FILE_OK)
        fail("create", name, error);
}

namespace {

// ---- The start: the records of the last run's log go to the end of the backup log.
//
// The journal, written and on the disk before the backup grows, holds the backup's
// length before it grew. A start that finds it
// knows an earlier start stopped part of the way: while the log still holds those
// records, the backup is cut back to that length and the records added again; once
// the log holds none, the earlier start got as far as beginning the log anew, so the
// records are in the backup and only the journal is left to remove. Records that an
// earlier run saved twice over are told apart from an addition done twice this way,
// which comparing the files' ends alone could not do.

char scratch[BUFFER_SIZE];

// What a start holds open, and what it would have to undo.
struct Start {
    const char *name;
    const char *backup;
    const char *journal;
    const LogLayout *layout;
    FileHandle log;
    bool logOpen;
    FileHandle backupHandle;
    bool backupOpen;
    bool backupMade;          // by this start
    std::uint32_t backupSize; // before this start added to it
    bool journalWritten;
};

Start start;

// Leaves both files as they were before this start and ends the run; FILE_OK for a
// file (`name`) that is no colour log.
[[noreturn]] void giveUp(const char *action, const char *name, FileError error)
{
    // The log, left open, is closed as the run ends.
    if (start.backupOpen) {
        // Never more than the backup holds: a start only adds to it.
        static_cast<void>(fileTruncate(start.backupHandle, start.backupSize));
        static_cast<void>(fileClose(start.backupHandle));
    }
    if (start.backupMade)
        static_cast<void>(fileRemove(start.backup));
    if (start.journalWritten)
        static_cast<void>(fileRemove(start.journal));
    if (error == FILE_OK)
        failPlainly(name, " is not a colour log");
    fail(action, name, error);
}

// Gives up unless `error` is FILE_OK.
void must(FileError error, const char *action, const char *name)
{
    if (error != FILE_OK)
        giveUp(action, name, error);
}

// The same for a write to the backup, the most of what a start does.
void mustWrite(FileError error)
{
    must(error, "write", start.backup);
}

// `count` bytes at `offset`, into the scratch buffer; fewer only at the file's end.
[[gnu::noinline]] std::size_t readAt(FileHandle handle, std::uint32_t offset, std::size_t count,
                                     const char *name)
{
    std::size_t got = 0;
    must(readAll(handle, offset, scratch, count, got), "read", name);
    return got;
}

// Whether the file's first bytes are the first line, or the beginning of it when the
// file is shorter: a log whose first line was cut short holds nothing yet.
bool beginsLog(FileHandle handle, std::uint32_t size, const char *name)
{
    const std::string_view first = start.layout->firstLine;
    const std::size_t count = size < first.size() ? size : first.size();
    return readAt(handle, 0, count, name) == count &&
           std::string_view(scratch, count) == first.substr(0, count);
}

// How many bytes of whole records follow the log's first line. A record cut short at the
// very end is a save that never finished, never reported as done: not counted.
[[gnu::always_inline]] inline std::uint32_t recordsOf(std::uint32_t size)
{
    const std::uint32_t first = static_cast<std::uint32_t>(start.layout->firstLine.size());
    if (!beginsLog(start.log, size, start.name))
        giveUp("", start.name, FILE_OK);
    std::uint32_t at = first;
    while (at < size) {
        const std::size_t got = readAt(start.log, at, BUFFER_SIZE, start.name);
        const std::size_t length = got == 0 ? RECORD_CUT_SHORT : start.layout->recordLength(scratch, got);
        if (length == RECORD_CUT_SHORT && got < start.layout->longestRecord)
            break;
        if (length == 0 || length == RECORD_CUT_SHORT)
            giveUp("", start.name, FILE_OK);
        at += static_cast<std::uint32_t>(length);
    }
    return at < first ? 0 : at - first;
}

// The journal: the backup's length before this start added to it, in decimal, and
// CR LF. Cut short, it was written by a start that had not yet touched the backup.
bool readJournal(std::uint32_t &backupSize)
{
    FileHandle handle = 0;
    if (fileOpen(start.journal, false, handle) != FILE_OK)
        return false;
    const std::size_t length = readAt(handle, 0, 12, start.journal);
    static_cast<void>(fileClose(handle));
    if (length < 3 || scratch[length - 2] != '\r' || scratch[length - 1] != '\n')
        return false;
    backupSize = 0;
    for (std::size_t i = 0; i + 2 < length; ++i) {
        if (scratch[i] < '0' || scratch[i] > '9')
            return false;
        backupSize = backupSize * 10 + static_cast<std::uint32_t>(scratch[i] - '0');
    }
    return true;
}

void writeJournal(std::uint32_t backupSize)
{
    char text[12];
    std::size_t length = sizeof text;
    text[--length] = '\n';
    text[--length] = '\r';
    do {
        text[--length] = static_cast<char>('0' + backupSize % 10);
        backupSize /= 10;
    } while (backupSize != 0);
    FileHandle handle = 0;
    mustWrite(fileCreate(start.journal, handle));
    std::size_t done = 0;
    std::uint32_t size = 0;
    FileError error = writeAll(handle, text + length, sizeof text - length, done);
    if (error == FILE_OK)
        error = fileSync(handle);
    if (error == FILE_OK)
        error = fileConfirm(handle, start.journal, size);
    const FileError closed = fileClose(handle);
    mustWrite(error != FILE_OK ? error : size != done ? FILE_NO_SPACE : closed);
}

// Adds the log's `records` bytes after its first line to the end of the backup.
void addRecords(std::uint32_t records)
{
    const std::string_view firstLine = start.layout->firstLine;
    const std::uint32_t first = static_cast<std::uint32_t>(firstLine.size());
    std::uint32_t before = 0;
    const bool earlier = readJournal(before);
    if (records == 0) {
        // An earlier start that had begun the log anew: its records are in the backup.
        if (earlier)
            must(fileRemove(start.journal), "remove", start.journal);
        return;
    }
    FileError error = fileOpen(start.backup, true, start.backupHandle);
    if (error == FILE_MISSING) {
        must(fileCreate(start.backup, start.backupHandle), "create", start.backup);
        start.backupMade = true;
    }
    must(error == FILE_MISSING ? FILE_OK : error, "open", start.backup);
    start.backupOpen = true;
    must(fileSize(start.backupHandle, start.backupSize), "read", start.backup);
    // The earlier start's addition, whole or in part, is cut off below and done again.
    if (earlier && start.backupSize > before)
        start.backupSize = before;
    // A backup without a whole first line is one that a start was making: it is made
    // anew, first line and records in one go. Any other ends with a whole record.
    const bool making = start.backupSize < first;
    bool whole = beginsLog(start.backupHandle, start.backupSize, start.backup);
    if (whole && !making && start.backupSize > first) {
        const std::uint32_t tail = start.backupSize - first < start.layout->longestRecord
                                       ? start.backupSize - first
                                       : static_cast<std::uint32_t>(start.layout->longestRecord);
        // The last record and the line end before it.
        whole = readAt(start.backupHandle, start.backupSize - tail - 1, tail + 1, start.backup) == tail + 1;
        bool found = false;
        for (std::size_t at = 1; whole && !found && at <= tail; ++at)
            found = scratch[at - 1] == '\n' &&
                    start.layout->recordLength(scratch + at, tail + 1 - at) == tail + 1 - at;
        whole = found;
    }
    if (!whole)
        giveUp("", start.backup, FILE_OK);
    if (making)
        start.backupSize = 0;

    // An earlier start's journal that says the same stays: made anew, it would be gone
    // for a moment while the backup still holds that start's addition.
    start.journalWritten = true;
    if (!earlier || before != start.backupSize)
        writeJournal(start.backupSize);
    mustWrite(fileTruncate(start.backupHandle, start.backupSize));
    std::size_t done = 0;
    if (making)
        mustWrite(writeAll(start.backupHandle, firstLine.data(), first, done));
    for (std::uint32_t at = 0; at < records;) {
        const std::size_t count = records - at < BUFFER_SIZE ? records - at : BUFFER_SIZE;
        if (readAt(start.log, first + at, count, start.name) != count)
            giveUp("read", start.name, FILE_REMOVED);
        mustWrite(writeAll(start.backupHandle, scratch, count, done));
        at += static_cast<std::uint32_t>(count);
    }
    const std::uint32_t expected = start.backupSize + (making ? first : 0) + records;
    std::uint32_t size = 0;
    error = fileSync(start.backupHandle);
    if (error == FILE_OK)
        error = fileConfirm(start.backupHandle, start.backup, size);
    if (error == FILE_OK && size != expected)
        error = size < expected ? FILE_NO_SPACE : FILE_REMOVED;
    mustWrite(error);
}

} // namespace

void startTextFile(const char *name, const char *backup, const char *journal, const LogLayout &layout)
{
    start = Start{name, backup, journal, &layout, 0, false, 0, false, false, 0, false};
    std::uint32_t records = 0;
    FileError error = fileOpen(name, false, start.log);
    if (error != FILE_MISSING) {
        must(error, "read", name);
        start.logOpen = true;
        std::uint32_t size = 0;
        must(fileSize(start.log, size), "read", name);
        records = recordsOf(size);
    }
    addRecords(records);
    if (start.logOpen) {
        start.logOpen = false;
        static_cast<void>(fileClose(start.log));
    }
    // A log made anew rather than emptied: a copy of the mixer that still has the old one
    // open finds it gone at its next save, and stops. Until it is gone, the records added
    // to the backup can still be taken back.
    if (records > 0)
        must(fileRemove(name), "remove", name);
    // Closing what was synced and confirmed loses nothing whatever it answers.
    if (start.backupOpen) {
        start.backupOpen = false;
        static_cast<void>(fileClose(start.backupHandle));
    }
    createTextFile(name);
    writeText(layout.firstLine);
    commitTextFile();
    // The journal goes last, once the log holds no record that the backup holds too, and
    // before the run saves anything: one left behind would take back the next start's.
    if (start.journalWritten && (error = fileRemove(journal)) != FILE_OK)
        fail("remove", journal, error);
}

void appendTextFile(const char *name, const LogLayout &layout)
{
    start = Start{name, "", "", &layout, 0, false, 0, false, false, 0, false};
    const FileError error = fileOpen(name, true, start.log);
    if (error == FILE_MISSING) {
        createTextFile(name);
        writeText(layout.firstLine);
        return;
    }
    must(error, "open", name);
    std::uint32_t size = 0;
    must(fileSize(start.log, size), "read", name);
    const std::uint32_t first = static_cast<std::uint32_t>(layout.firstLine.size());
    // A first line cut short holds nothing yet: it is written anew.
    std::uint32_t end = 0;
    if (size >= first)
        end = first + recordsOf(size);
    else if (!beginsLog(start.log, size, name))
        giveUp("", name, FILE_OK);
    must(fileTruncate(start.log, end), "write", name);
    file.name = name;
    file.handle = start.log;
    file.buffered = 0;
    file.written = end;
    file.committed = end;
    file.open = true;
    if (end == 0)
        writeText(layout.firstLine);
}

void createTextFile(const char *name)
{
    file.name = name;
    file.buffered = 0;
    file.written = 0;
    file.committed = 0;
    const FileError error = fileCreate(name, file.handle);
    if (error != FILE_OK)
        fail("create", name, error);
    file.open = true;
}

void writeText(std::string_view text)
{
    for (const char character : text) {
        if (file.buffered == BUFFER_SIZE)
            flushBuffer();
        file.buffer[file.buffered++] = character;
    }
}

void endLine()
{
    writeText("\r\n");
}

void commitTextFile()
{
    // Before the bytes go in (so that nothing lands in someone else's file or after their
    // bytes) and once they are on the disk: the file under the name is still this run's
    // and holds what this run wrote.
    for (bool synced = file.buffered == 0;; synced = true) {
        std::uint32_t size = 0;
        FileError error = synced ? fileSync(file.handle) : FILE_OK;
        if (error == FILE_OK)
            error = fileConfirm(file.handle, file.name, size);
        if (error == FILE_REMOVED)
            failPlainly(file.name, " was removed while it was open");
        // Less than was written: what the disk did not take, once it was asked to.
        if (error == FILE_OK && synced && size < file.written)
            error = FILE_NO_SPACE;
        if (error != FILE_OK)
            failWrite(error);
        if (size != file.written)
            failChanged();
        if (synced)
            break;
        flushBuffer();
    }
    file.committed = file.written;
}

void closeTextFile()
{
    if (!file.open)
        return;
    commitTextFile();
    file.open = false;
    const FileError error = fileClose(file.handle);
    if (error != FILE_OK)
        fail("write", file.name, error);
}

void takeBackTextFile()
{
    if (!file.open)
        return;
    file.buffered = 0;
    takeBack();
    file.open = false;
    static_cast<void>(fileClose(file.handle));
}

void abandonTextFile()
{
    if (file.open)
        static_cast<void>(fileClose(file.handle));
    file.open = false;
    file.buffered = 0;
}
