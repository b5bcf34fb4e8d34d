// The colour log's text file over the home's file primitives: buffering, CR LF,
// commits, taking back a record that could not be written whole, so that the log
// holds only whole records, and the start that adds the last run's records to the
// backup log. Freestanding, for every home alike.
#include "platform/shared/logfile/log_file.h"

#include "platform/platform.h"

namespace {

constexpr std::size_t BUFFER_SIZE = 512;
constexpr std::size_t MESSAGE_SIZE = 160;

struct OpenFile {
    FileHandle handle = 0;
    bool open = false;
    const char *name = "";
    char buffer[BUFFER_SIZE];
    std::size_t buffered = 0;
    std::uint32_t written = 0;   // bytes that reached the file
    std::uint32_t committed = 0; // the size of the file at the last commit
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

} // namespace

[[noreturn]] void failFileService(const char *const *pieces, std::size_t count, FileError error)
{
    failWith(pieces, count, error);
}

namespace {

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
    failPlainly(file.name, " was changed by another program while it was open");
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

FileStart readFileStart(const char *name, char *buffer, std::size_t capacity)
{
    FileStart start;
    FileHandle handle = 0;
    const FileError opened = fileOpen(name, false, handle);
    if (opened == FILE_MISSING)
        return start;
    start.kind = FileStart::Kind::Unreadable;
    if (opened != FILE_OK)
        return start;
    std::size_t got = 0;
    const FileError error = readAll(handle, 0, buffer, capacity, got);
    static_cast<void>(fileClose(handle));
    if (error == FILE_OK) {
        start.kind = FileStart::Kind::Read;
        start.length = got;
    }
    return start;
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

// Whether the `count` bytes are the line's beginning, or all of it.
bool beginsLine(std::string_view line, const char *bytes, std::size_t count)
{
    return count <= line.size() && std::string_view(line.data(), count) == std::string_view(bytes, count);
}

struct Scan {
    bool isLog = false;
    std::uint32_t size = 0;    // of the file
    std::uint32_t records = 0; // bytes of whole records after the first line
};

// Whether the file is a log, and how much of it is whole records. A record cut short
// at the very end is a save that never finished, never reported as done: not counted.
FileError scanLog(FileHandle handle, const LogLayout &layout, Scan &scan)
{
    scan = Scan();
    if (const FileError error = fileSize(handle, scan.size); error != FILE_OK)
        return error;
    const std::uint32_t first = static_cast<std::uint32_t>(layout.firstLine.size());
    std::size_t got = 0;
    if (const FileError error = readAll(handle, 0, scratch, first, got); error != FILE_OK)
        return error;
    // A log whose first line was cut short holds nothing yet.
    scan.isLog = beginsLine(layout.firstLine, scratch, got);
    if (!scan.isLog || got < first)
        return FILE_OK;
    std::uint32_t at = first;
    while (at < scan.size) {
        if (const FileError error = readAll(handle, at, scratch, BUFFER_SIZE, got); error != FILE_OK)
            return error;
        if (got == 0)
            break; // it was cut meanwhile
        const std::size_t length = layout.recordLength(scratch, got);
        if (length == RECORD_CUT_SHORT && got < layout.longestRecord)
            break;
        if (length == 0 || length == RECORD_CUT_SHORT) {
            scan.isLog = false;
            return FILE_OK;
        }
        at += static_cast<std::uint32_t>(length);
    }
    scan.records = at - first;
    return FILE_OK;
}

// Whether the log of `size` bytes begins with the first line and ends with a whole
// record (or is the first line alone).
FileError endsWithRecord(FileHandle handle, std::uint32_t size, const LogLayout &layout, bool &whole)
{
    whole = false;
    const std::uint32_t first = static_cast<std::uint32_t>(layout.firstLine.size());
    std::size_t got = 0;
    if (const FileError error = readAll(handle, 0, scratch, first, got); error != FILE_OK)
        return error;
    if (got < first || layout.firstLine != std::string_view(scratch, first))
        return FILE_OK;
    if (size == first) {
        whole = true;
        return FILE_OK;
    }
    // The last record and the line end before it.
    const std::uint32_t tail =
        size - first < layout.longestRecord ? size - first : static_cast<std::uint32_t>(layout.longestRecord);
    if (const FileError error = readAll(handle, size - tail - 1, scratch, tail + 1, got); error != FILE_OK)
        return error;
    if (got != tail + 1)
        return FILE_OK;
    for (std::size_t start = 1; start <= tail; ++start)
        if (scratch[start - 1] == '\n' &&
            layout.recordLength(scratch + start, tail + 1 - start) == tail + 1 - start) {
            whole = true;
            break;
        }
    return FILE_OK;
}

// ---- The journal: the backup's length before this start added to it, in decimal, and
// CR LF. Cut short, it was written by a start that had not yet touched the backup.
bool readJournal(const char *name, std::uint32_t &backupSize)
{
    char text[16];
    const FileStart start = readFileStart(name, text, sizeof text);
    if (start.kind != FileStart::Kind::Read || start.length < 3 || start.length > 12)
        return false;
    backupSize = 0;
    for (std::size_t i = 0; i + 2 < start.length; ++i) {
        if (text[i] < '0' || text[i] > '9')
            return false;
        backupSize = backupSize * 10 + static_cast<std::uint32_t>(text[i] - '0');
    }
    return text[start.length - 2] == '\r' && text[start.length - 1] == '\n';
}

FileError writeJournal(const char *name, std::uint32_t backupSize)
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
    if (const FileError error = fileCreate(name, handle); error != FILE_OK)
        return error;
    std::size_t done = 0;
    FileError error = writeAll(handle, text + length, sizeof text - length, done);
    std::uint32_t size = 0;
    if (error == FILE_OK)
        error = fileSync(handle);
    if (error == FILE_OK)
        error = fileConfirm(handle, name, size);
    if (error == FILE_OK && size != done)
        error = FILE_NO_SPACE;
    const FileError closed = fileClose(handle);
    return error != FILE_OK ? error : closed;
}

// What a start holds open while it adds the records.
struct Start {
    const char *name;
    const char *backup;
    const char *journal;
    const LogLayout &layout;
    FileHandle log = 0;
    bool logOpen = false;
    FileHandle backupHandle = 0;
    bool backupOpen = false;
    bool backupMade = false;      // by this start
    std::uint32_t backupSize = 0; // before this start added to it
    bool journalWritten = false;
};

// Leaves both files as they were before this start and ends the run.
[[noreturn]] void giveUp(Start &start, const char *action, const char *name, FileError error)
{
    if (start.backupOpen) {
        std::uint32_t size = 0;
        if (fileSize(start.backupHandle, size) == FILE_OK && size > start.backupSize)
            static_cast<void>(fileTruncate(start.backupHandle, start.backupSize));
        static_cast<void>(fileSync(start.backupHandle));
        static_cast<void>(fileClose(start.backupHandle));
    }
    if (start.backupMade)
        static_cast<void>(fileRemove(start.backup));
    if (start.journalWritten)
        static_cast<void>(fileRemove(start.journal));
    if (start.logOpen)
        static_cast<void>(fileClose(start.log));
    if (error == FILE_OK) {
        const char *const pieces[] = {"cannot add ",         start.name, " to ", start.backup, ": ", name,
                                      " is not a colour log"};
        failWith(pieces, sizeof pieces / sizeof pieces[0], FILE_OK);
    }
    fail(action, name, error);
}

// Gives up, as above, unless `error` is FILE_OK.
void check(Start &start, FileError error, const char *action, const char *name)
{
    if (error != FILE_OK)
        giveUp(start, action, name, error);
}

// Opens the backup, made when missing.
void openBackup(Start &start)
{
    FileError error = fileOpen(start.backup, true, start.backupHandle);
    if (error == FILE_MISSING) {
        error = fileCreate(start.backup, start.backupHandle);
        start.backupMade = error == FILE_OK;
        check(start, error, "create", start.backup);
    }
    check(start, error, "open", start.backup);
    start.backupOpen = true;
    check(start, fileSize(start.backupHandle, start.backupSize), "read", start.backup);
}

void addRecords(Start &start, const Scan &scan)
{
    const std::string_view firstLine = start.layout.firstLine;
    const std::uint32_t first = static_cast<std::uint32_t>(firstLine.size());
    std::uint32_t before = 0;
    const bool earlier = readJournal(start.journal, before);
    if (scan.records == 0) {
        // An earlier start that had begun the log anew: its records are in the backup.
        if (earlier)
            check(start, fileRemove(start.journal), "remove", start.journal);
        return;
    }
    openBackup(start);
    // The earlier start's addition, whole or in part, is cut off below and done again.
    if (earlier && start.backupSize > before)
        start.backupSize = before;
    // A backup without a whole first line is one that a start was making: it is made
    // anew, first line and records in one go.
    std::size_t got = 0;
    const bool making = start.backupSize < first;
    bool whole = making;
    if (making) {
        check(start, readAll(start.backupHandle, 0, scratch, start.backupSize, got), "read", start.backup);
        whole = got == start.backupSize && beginsLine(firstLine, scratch, got);
        start.backupSize = 0;
    } else {
        check(start, endsWithRecord(start.backupHandle, start.backupSize, start.layout, whole), "read",
              start.backup);
    }
    if (!whole)
        giveUp(start, "", start.backup, FILE_OK);

    // An earlier start's journal that says the same stays: made anew, it would be gone
    // for a moment while the backup still holds that start's addition.
    start.journalWritten = true;
    if (!earlier || before != start.backupSize)
        check(start, writeJournal(start.journal, start.backupSize), "write", start.backup);
    check(start, fileTruncate(start.backupHandle, start.backupSize), "write", start.backup);
    if (making)
        check(start, writeAll(start.backupHandle, firstLine.data(), first, got), "write", start.backup);
    for (std::uint32_t at = 0; at < scan.records;) {
        const std::size_t count = scan.records - at < BUFFER_SIZE ? scan.records - at : BUFFER_SIZE;
        const FileError error = readAll(start.log, first + at, scratch, count, got);
        check(start, error != FILE_OK || got == count ? error : FILE_REMOVED, "read", start.name);
        check(start, writeAll(start.backupHandle, scratch, count, got), "write", start.backup);
        at += static_cast<std::uint32_t>(count);
    }
    const std::uint32_t expected = start.backupSize + (making ? first : 0) + scan.records;
    std::uint32_t size = 0;
    FileError error = fileSync(start.backupHandle);
    if (error == FILE_OK)
        error = fileConfirm(start.backupHandle, start.backup, size);
    if (error == FILE_OK && size != expected)
        error = size < expected ? FILE_NO_SPACE : FILE_REMOVED;
    check(start, error, "write", start.backup);
}

} // namespace

void startTextFile(const char *name, const char *backup, const char *journal, const LogLayout &layout)
{
    Start start{name, backup, journal, layout};
    Scan scan;
    FileError error = fileOpen(name, false, start.log);
    if (error != FILE_MISSING) {
        check(start, error, "read", name);
        start.logOpen = true;
        check(start, scanLog(start.log, layout, scan), "read", name);
        if (!scan.isLog)
            giveUp(start, "", name, FILE_OK);
    }
    addRecords(start, scan);
    if (start.logOpen) {
        start.logOpen = false;
        static_cast<void>(fileClose(start.log));
    }
    // A log made anew rather than emptied: a copy of the mixer that still has the old one
    // open finds it gone at its next save, and stops. Until it is gone, the records added
    // to the backup can still be taken back.
    if (scan.records > 0)
        check(start, fileRemove(name), "remove", name);
    if (start.backupOpen) {
        start.backupOpen = false;
        if ((error = fileClose(start.backupHandle)) != FILE_OK)
            fail("write", backup, error);
    }
    createTextFile(name);
    writeText(layout.firstLine);
    commitTextFile();
    // The journal goes last, once the log holds no record that the backup holds too.
    if (start.journalWritten && (error = fileRemove(journal)) != FILE_OK)
        fail("remove", journal, error);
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
    std::uint32_t size = 0;
    FileError error = FILE_OK;
    // Before the bytes go in: the file under the name is still this run's and holds what
    // this run wrote, so nothing lands in someone else's file or after their bytes.
    if (file.buffered > 0) {
        error = fileConfirm(file.handle, file.name, size);
        if (error == FILE_REMOVED)
            failPlainly(file.name, " was removed while it was open");
        if (error != FILE_OK)
            fail("write", file.name, error);
        if (size != file.written)
            failChanged();
    }
    flushBuffer();
    error = fileSync(file.handle);
    if (error == FILE_OK)
        error = fileConfirm(file.handle, file.name, size);
    if (error == FILE_REMOVED)
        failPlainly(file.name, " was removed while it was open");
    if (error != FILE_OK)
        failWrite(error);
    if (size < file.written)
        failWrite(FILE_NO_SPACE);
    if (size > file.written)
        failChanged();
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

void abandonTextFile()
{
    if (file.open)
        static_cast<void>(fileClose(file.handle));
    file.open = false;
    file.buffered = 0;
}
