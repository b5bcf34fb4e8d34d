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
// length before it grew and the length of the records added. A start that finds it
// knows an earlier start stopped part of the way: while the log still holds those
// records, the backup is cut back to that length and the records added again; once
// the log holds none, the earlier start got as far as beginning the log anew, so the
// records are in the backup and only the journal is left to remove. Records that an
// earlier run saved twice over are told apart from an addition done twice this way,
// which comparing the files' ends alone could not do.

char scratch[BUFFER_SIZE];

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
    scan.isLog = layout.firstLine.substr(0, got) == std::string_view(scratch, got);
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

// Whether the backup's bytes from `from` to its end are the log's records' beginning.
FileError holdsRecordsStart(FileHandle backup, std::uint32_t from, std::uint32_t size, FileHandle log,
                            std::uint32_t first, bool &same)
{
    same = true;
    char other[BUFFER_SIZE / 2];
    for (std::uint32_t at = from; at < size && same;) {
        const std::size_t count = size - at < sizeof other ? size - at : sizeof other;
        std::size_t got = 0;
        std::size_t gotOther = 0;
        if (const FileError error = readAll(backup, at, scratch, count, got); error != FILE_OK)
            return error;
        if (const FileError error = readAll(log, first + (at - from), other, count, gotOther);
            error != FILE_OK)
            return error;
        same = got == count && gotOther == count &&
               std::string_view(scratch, count) == std::string_view(other, count);
        at += static_cast<std::uint32_t>(count);
    }
    return FILE_OK;
}

// ---- The journal: "<backup length> <records length>" and CR LF, in decimal.
struct Journal {
    bool found = false;
    std::uint32_t backupSize = 0;
    std::uint32_t records = 0;
};

// Parses one number ending in `end`; false if the text is anything else.
bool parseNumber(const char *&text, const char *last, char end, std::uint32_t &number)
{
    number = 0;
    const char *start = text;
    for (; text < last && *text >= '0' && *text <= '9'; ++text)
        number = number * 10 + static_cast<std::uint32_t>(*text - '0');
    if (text == start || text - start > 9 || text == last || *text != end)
        return false;
    ++text;
    return true;
}

Journal readJournal(const char *name)
{
    Journal journal;
    char text[24];
    const FileStart start = readFileStart(name, text, sizeof text);
    if (start.kind != FileStart::Kind::Read)
        return journal;
    // Cut short, it was written by a start that had not yet touched the backup.
    const char *at = text;
    const char *last = text + start.length;
    journal.found = parseNumber(at, last, ' ', journal.backupSize) &&
                    parseNumber(at, last, '\r', journal.records) && at + 1 == last && *at == '\n';
    return journal;
}

std::size_t formatNumber(std::uint32_t number, char *text)
{
    char digits[10];
    std::size_t count = 0;
    do {
        digits[count++] = static_cast<char>('0' + number % 10);
        number /= 10;
    } while (number != 0);
    for (std::size_t i = 0; i < count; ++i)
        text[i] = digits[count - 1 - i];
    return count;
}

FileError writeJournal(const char *name, std::uint32_t backupSize, std::uint32_t records)
{
    char text[24];
    std::size_t length = formatNumber(backupSize, text);
    text[length++] = ' ';
    length += formatNumber(records, text + length);
    text[length++] = '\r';
    text[length++] = '\n';
    FileHandle handle = 0;
    if (const FileError error = fileCreate(name, handle); error != FILE_OK)
        return error;
    std::size_t done = 0;
    FileError error = writeAll(handle, text, length, done);
    if (error == FILE_OK)
        error = fileSync(handle);
    std::uint32_t size = 0;
    if (error == FILE_OK)
        error = fileConfirm(handle, name, size);
    if (error == FILE_OK && size != length)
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

// Opens the backup, made with the first line when missing (or when a start was cut
// short while making it), and checks that it is a log that ends with a whole record.
void openBackup(Start &start)
{
    const std::string_view first = start.layout.firstLine;
    FileError error = fileOpen(start.backup, true, start.backupHandle);
    if (error == FILE_MISSING) {
        error = fileCreate(start.backup, start.backupHandle);
        start.backupMade = error == FILE_OK;
    }
    if (error != FILE_OK)
        giveUp(start, "open", start.backup, error);
    start.backupOpen = true;
    if (error = fileSize(start.backupHandle, start.backupSize); error != FILE_OK)
        giveUp(start, "read", start.backup, error);
    std::size_t got = 0;
    if (start.backupSize < first.size()) {
        if (error = readAll(start.backupHandle, 0, scratch, start.backupSize, got); error != FILE_OK)
            giveUp(start, "read", start.backup, error);
        if (first.substr(0, got) != std::string_view(scratch, got) || got != start.backupSize)
            giveUp(start, "", start.backup, FILE_OK);
        std::uint32_t size = 0;
        if (error = fileTruncate(start.backupHandle, 0); error == FILE_OK)
            error = writeAll(start.backupHandle, first.data(), first.size(), got);
        if (error == FILE_OK)
            error = fileSync(start.backupHandle);
        if (error == FILE_OK)
            error = fileConfirm(start.backupHandle, start.backup, size);
        if (error == FILE_OK && size != first.size())
            error = FILE_NO_SPACE;
        if (error != FILE_OK)
            giveUp(start, "write", start.backup, error);
        // Only a backup that this start made is taken away again if the rest fails.
        start.backupSize = size;
    }
}

void addRecords(Start &start, const Scan &scan)
{
    const std::uint32_t first = static_cast<std::uint32_t>(start.layout.firstLine.size());
    FileError error = FILE_OK;
    const Journal earlier = readJournal(start.journal);
    if (scan.records == 0) {
        // An earlier start that had begun the log anew: its records are in the backup.
        if (earlier.found && (error = fileRemove(start.journal)) != FILE_OK)
            giveUp(start, "remove", start.journal, error);
        return;
    }
    openBackup(start);
    if (earlier.found && start.backupSize > earlier.backupSize) {
        bool again = false;
        error = holdsRecordsStart(start.backupHandle, earlier.backupSize, start.backupSize, start.log, first,
                                  again);
        if (error != FILE_OK)
            giveUp(start, "read", start.backup, error);
        if (again && start.backupSize - earlier.backupSize <= scan.records) {
            // The earlier start's addition, whole or in part: this start does it again.
            if ((error = fileTruncate(start.backupHandle, earlier.backupSize)) == FILE_OK)
                error = fileSync(start.backupHandle);
            if (error != FILE_OK)
                giveUp(start, "write", start.backup, error);
            start.backupSize = earlier.backupSize;
        }
    }
    bool whole = false;
    if ((error = endsWithRecord(start.backupHandle, start.backupSize, start.layout, whole)) != FILE_OK)
        giveUp(start, "read", start.backup, error);
    if (!whole)
        giveUp(start, "", start.backup, FILE_OK);

    if ((error = writeJournal(start.journal, start.backupSize, scan.records)) != FILE_OK) {
        start.journalWritten = true;
        giveUp(start, "write", start.backup, error);
    }
    start.journalWritten = true;
    if ((error = fileTruncate(start.backupHandle, start.backupSize)) != FILE_OK)
        giveUp(start, "write", start.backup, error);
    for (std::uint32_t at = 0; at < scan.records;) {
        const std::size_t count = scan.records - at < BUFFER_SIZE ? scan.records - at : BUFFER_SIZE;
        std::size_t got = 0;
        if ((error = readAll(start.log, first + at, scratch, count, got)) != FILE_OK || got != count)
            giveUp(start, "read", start.name, error != FILE_OK ? error : FILE_REMOVED);
        if ((error = writeAll(start.backupHandle, scratch, count, got)) != FILE_OK)
            giveUp(start, "write", start.backup, error);
        at += static_cast<std::uint32_t>(count);
    }
    std::uint32_t size = 0;
    if ((error = fileSync(start.backupHandle)) == FILE_OK)
        error = fileConfirm(start.backupHandle, start.backup, size);
    if (error == FILE_OK && size != start.backupSize + scan.records)
        error = size < start.backupSize + scan.records ? FILE_NO_SPACE : FILE_REMOVED;
    if (error != FILE_OK)
        giveUp(start, "write", start.backup, error);
}

} // namespace

void startTextFile(const char *name, const char *backup, const char *journal, const LogLayout &layout)
{
    Start start{name, backup, journal, layout};
    Scan scan;
    FileError error = fileOpen(name, false, start.log);
    if (error == FILE_OK) {
        start.logOpen = true;
        if ((error = scanLog(start.log, layout, scan)) != FILE_OK)
            giveUp(start, "read", name, error);
        if (!scan.isLog)
            giveUp(start, "", name, FILE_OK);
    } else if (error != FILE_MISSING) {
        giveUp(start, "read", name, error);
    }
    addRecords(start, scan);
    if (start.logOpen) {
        start.logOpen = false;
        static_cast<void>(fileClose(start.log));
    }
    if (scan.records > 0) {
        // A log made anew rather than emptied: a copy of the mixer that still has the old
        // one open finds it gone at its next save, and stops. Until it is gone, the
        // records added to the backup can still be taken back.
        if ((error = fileRemove(name)) != FILE_OK)
            giveUp(start, "remove", name, error);
    }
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
