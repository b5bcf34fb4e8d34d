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
    FileOffset written;   // bytes that reached the file
    FileOffset committed; // the size of the file at the last commit
    char last;            // the last byte written
    char lastCommitted;   // the byte before `committed`
    bool made;            // by this run, and not yet committed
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
    FileOffset size = 0;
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
FileError readAll(FileHandle handle, FileOffset offset, char *bytes, std::size_t count, std::size_t &got)
{
    got = 0;
    while (got < count) {
        std::size_t part = 0;
        const FileError error = fileRead(handle, offset + got, bytes + got, count - got, part);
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
    file.written += done;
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
// length before it grew. A start that finds it knows an earlier start stopped part of
// the way. It is trusted only as far as the files agree with it: it may cut the backup
// back to that length only when what follows there is the beginning of the records the
// log still holds, so that a journal from elsewhere (a copied folder, a restored backup)
// can at worst leave a record twice, never lose one. Once the log holds no record, the
// earlier start got as far as beginning the log anew: its records are in the backup and
// only the journal is left to remove.
//
// Nothing is ever taken back once the log's name may be gone: from then on the backup
// is the only home of the records, and a failure stops there for the next start to
// finish.

// Large blocks: a long log moves at the disk's pace, not the calls'. Two halves for
// comparing two files side by side. A DOS program has one segment for everything, shared
// with the converter's buffers in VGACONV.COM.
#if __STDC_HOSTED__
constexpr std::size_t BLOCK_SIZE = 1 << 16;
char block[BLOCK_SIZE];
#else
// The log's own buffer, idle while a start or an append looks at the files: no log is
// open then.
constexpr std::size_t BLOCK_SIZE = BUFFER_SIZE;
char *const block = file.buffer;
#endif

// What a start holds open, and what it would have to undo.
struct Start {
    const char *name;
    const char *backup;
    const char *journal;
    const char *keptJournal;
    const LogLayout *layout;
    FileHandle log;
    bool logOpen;
    FileHandle backupHandle;
    bool backupOpen;
    bool backupMade;       // by this start
    bool backupTouched;    // cut or written by this start
    FileOffset backupSize; // where this start's addition begins
    bool journalWritten;   // this start's journal may be on the disk
    bool inheritedJournal; // an earlier start's, that this one goes by
    bool pastRemoval;      // the log's name may be gone: nothing is taken back
};

Start start;

// Closes what the start holds; a close after a failure changes nothing on the disk.
void closeStartFiles()
{
    if (start.logOpen)
        static_cast<void>(fileClose(start.log));
    if (start.backupOpen)
        static_cast<void>(fileClose(start.backupHandle));
    start.logOpen = start.backupOpen = false;
}

// Leaves both files as they were before this start, as far as that is sure, and ends the
// run; FILE_OK for a file (`name`) that is no colour log. The addition to the backup is
// taken back only to a length that was read, and the journal removed only once that is
// on the disk: else it stays, for the next start to take back.
[[noreturn]] void giveUp(const char *action, const char *name, FileError error)
{
    // Once the log's name may be gone, the backup is its records' only home.
    if (start.pastRemoval) {
        closeStartFiles();
        if (error == FILE_OK)
            failPlainly(name, " is not a colour log");
        fail(action, name, error);
    }
    bool undone = !start.backupTouched;
    if (start.backupTouched && start.backupOpen)
        undone = fileTruncate(start.backupHandle, start.backupSize) == FILE_OK &&
                 fileSync(start.backupHandle) == FILE_OK;
    closeStartFiles();
    if (undone && start.backupMade)
        undone = fileRemove(start.backup) == FILE_OK;
    // An earlier start's journal goes only with the addition it guards.
    if (undone && (start.journalWritten || (start.inheritedJournal && start.backupTouched)))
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

// `count` bytes at `offset`, into `into`; fewer only at the file's end.
std::size_t readAt(FileHandle handle, FileOffset offset, char *into, std::size_t count, const char *name)
{
    std::size_t got = 0;
    must(readAll(handle, offset, into, count, got), "read", name);
    return got;
}

// Whether the file's first bytes are the first line, or the beginning of it when the
// file is shorter: a log whose first line was cut short holds nothing yet.
bool beginsLog(FileHandle handle, FileOffset size, const char *name)
{
    const std::string_view first = start.layout->firstLine;
    const std::size_t count = size < first.size() ? static_cast<std::size_t>(size) : first.size();
    return readAt(handle, 0, block, count, name) == count &&
           std::string_view(block, count) == first.substr(0, count);
}

// The log's records as they were read and counted, after its first line, when one read
// took them all: they go to the backup from here, not read again.
#if __STDC_HOSTED__
char countedRecords[BLOCK_SIZE];
#else
[[gnu::section(".noinit")]] char countedRecords[BLOCK_SIZE]; // a DOS program's start need not clear it
#endif

// How many bytes the last count of records took in its first read, into the block's
// start.
std::size_t firstReadOfCount;

// How many bytes of whole records follow `from` in the log open as `handle`, up to
// `size`, read in large blocks into `into` (BLOCK_SIZE bytes). With `first` (the file's
// start), its first line is read in the same block and must be the log's. A record cut
// short at the very end is a save that never finished, never reported as done: not
// counted.
bool recordsFrom(FileHandle handle, FileOffset from, FileOffset size, const char *name, FileOffset &records,
                 char *const into = block, std::size_t first = 0)
{
    FileOffset at = from; // where the bytes in the block begin
    std::size_t held = 0;
    std::size_t used = 0;
    for (;;) {
        if (used > 0) {
            __builtin_memmove(into, into + used, held - used);
            at += used;
            held -= used;
            used = 0;
        }
        // No further than the size measured (the reads never go past it): what the file
        // gained since is a save of another mixer, which the start carries on its own.
        std::size_t count = BLOCK_SIZE - held;
        if (size - at - held < count)
            count = static_cast<std::size_t>(size - at - held);
        const bool firstRead = at == from && held == 0;
        const std::size_t got = count > 0 ? readAt(handle, at + held, into + held, count, name) : 0;
        if (firstRead) {
            firstReadOfCount = got;
            if (first > 0) {
                if (got < first || std::string_view(into, first) != start.layout->firstLine)
                    return false;
                used = first;
            }
        }
        held += got;
        if (held == 0)
            break;
        while (used < held) {
            const std::size_t length = start.layout->recordLength(into + used, held - used);
            if (length == 0)
                return false;
            if (length == RECORD_CUT_SHORT)
                break;
            used += length;
        }
        if (used == 0 && got == 0) {
            // What is left cannot become a record: the end of the file, a save cut short.
            if (held >= start.layout->longestRecord)
                return false;
            break;
        }
    }
    records = at - from - first;
    return true;
}

// The first line and the records after it, read from the file's start in one go. A log
// whose first line was cut short holds nothing yet.
bool wholeRecords(FileHandle handle, FileOffset size, const char *name, FileOffset &records)
{
    const std::size_t first = start.layout->firstLine.size();
    if (size <= first) {
        records = 0;
        return beginsLog(handle, size, name);
    }
    return recordsFrom(handle, 0, size, name, records, countedRecords, first);
}

// Whether the log's whole records end at `size`: the first line, then nothing or a
// record whose line end is the last byte. Only the end is read.
bool endsWithRecord(FileHandle handle, FileOffset size, const char *name)
{
    const std::size_t first = start.layout->firstLine.size();
    if (!beginsLog(handle, size, name) || size < first)
        return false;
    if (size == first)
        return true;
    const std::size_t longest = start.layout->longestRecord;
    const std::size_t tail = size - first < longest ? static_cast<std::size_t>(size - first) : longest;
    // The last record and the line end before it.
    if (readAt(handle, size - tail - 1, block, tail + 1, name) != tail + 1)
        return false;
    for (std::size_t at = 1; at <= tail; ++at)
        if (block[at - 1] == '\n' && start.layout->recordLength(block + at, tail + 1 - at) == tail + 1 - at)
            return true;
    return false;
}

// ---- The log's records as they go to the backup: its own bytes, or, for a log that
// people's tools left in another form, its records rewritten in the program's own.

#if __STDC_HOSTED__
// A DOS program has no room for the rewriting beside the mixer: there the start takes
// the program's own form only, and the log's records are its bytes.
#define VGAMIX_LOG_REWRITE 1
#endif

#ifdef VGAMIX_LOG_REWRITE
constexpr std::size_t REWRITE_INPUT = BLOCK_SIZE / 8;
// A record rewritten is at most about twice as long as the shortest that is read.
constexpr std::size_t REWRITE_OUTPUT = 4 * REWRITE_INPUT;

struct Rewrite {
    FileOffset read; // of the log
    bool ended;
    char input[REWRITE_INPUT];
    char output[REWRITE_OUTPUT];
    std::size_t held;
    std::size_t used;
    FileOffset counted; // bytes emitted, when only counting
    bool counting;
};

Rewrite rewrite;
#endif

struct Records {
    bool rewriting;
    FileOffset pulled; // bytes handed out
    std::size_t held;  // all of them, held since they were counted
};

Records records_;

#ifdef VGAMIX_LOG_REWRITE
void emitRecord(const char *record, std::size_t length)
{
    if (rewrite.counting) {
        rewrite.counted += length;
        return;
    }
    for (std::size_t i = 0; i < length && rewrite.held < REWRITE_OUTPUT; ++i)
        rewrite.output[rewrite.held++] = record[i];
}

// Feeds the next of the log's bytes to the rewriting; false when it is no log.
bool feedRewrite()
{
    const std::size_t got = readAt(start.log, rewrite.read, rewrite.input, REWRITE_INPUT, start.name);
    rewrite.read += got;
    rewrite.ended = got == 0;
    return start.layout->rewriteBytes(rewrite.input, got, emitRecord);
}
#endif

void beginRecords()
{
    records_.pulled = 0;
#ifdef VGAMIX_LOG_REWRITE
    rewrite.read = rewrite.counted = 0;
    rewrite.held = rewrite.used = 0;
    rewrite.ended = rewrite.counting = false;
    if (records_.rewriting)
        start.layout->rewriteBegin();
#endif
}

// The next `count` bytes of the records, or fewer at their end.
std::size_t pullRecords(char *into, std::size_t count)
{
    std::size_t got = 0;
#ifdef VGAMIX_LOG_REWRITE
    if (records_.rewriting) {
        while (got < count) {
            if (rewrite.used == rewrite.held) {
                if (rewrite.ended)
                    break;
                rewrite.held = rewrite.used = 0;
                // Read whole and checked before: a failure now is the file changed under us.
                if (!feedRewrite())
                    giveUp("read", start.name, FILE_REMOVED);
                continue;
            }
            into[got++] = rewrite.output[rewrite.used++];
        }
        records_.pulled += got;
        return got;
    }
#endif
    got = readAt(start.log, start.layout->firstLine.size() + records_.pulled, into, count, start.name);
    records_.pulled += got;
    return got;
}

// The log's records when they are not in the program's own form: read whole, the length
// of its records rewritten; for what is no log, the run ends naming the line.
FileOffset rewrittenLength()
{
#ifdef VGAMIX_LOG_REWRITE
    if (start.layout->rewriteBytes != nullptr) {
        records_.rewriting = true;
        beginRecords();
        rewrite.counting = true;
        while (!rewrite.ended)
            if (!feedRewrite()) {
                char where[MESSAGE_SIZE];
                const std::size_t length = start.layout->describeFault(where, sizeof where - 1);
                where[length] = 0;
                const char *const pieces[] = {start.name, ":", where};
                closeStartFiles();
                failWith(pieces, sizeof pieces / sizeof pieces[0], FILE_OK);
            }
        rewrite.counting = false;
        return rewrite.counted;
    }
#endif
    giveUp("", start.name, FILE_OK);
}

// Whether the backup's bytes from `from` to `to` are the log's first records, read side
// by side.
bool backupTailIsLogs(FileOffset from, FileOffset to)
{
    beginRecords();
    constexpr std::size_t HALF = BLOCK_SIZE / 2;
    for (FileOffset at = 0; from + at < to;) {
        const std::size_t count = to - from - at < HALF ? static_cast<std::size_t>(to - from - at) : HALF;
        if (readAt(start.backupHandle, from + at, block, count, start.backup) != count ||
            pullRecords(block + HALF, count) != count)
            return false;
        for (std::size_t i = 0; i < count; ++i)
            if (block[i] != block[HALF + i])
                return false;
        at += count;
    }
    return true;
}

constexpr std::size_t JOURNAL_SIZE = 22; // 20 digits, CR LF

// What the journal says. Cut short (its digits without their line end), it was written
// by a start that had not yet touched the backup; anything else that is no length is
// no journal of ours.
enum class Journal : std::uint8_t { None, CutShort, Length, Foreign };

Journal readJournal(FileOffset &length, char *text, std::size_t &textLength)
{
    FileHandle handle = 0;
    const FileError opened = fileOpen(start.journal, false, handle);
    textLength = 0;
    if (opened == FILE_MISSING)
        return Journal::None;
    must(opened, "read", start.journal);
    std::size_t got = 0;
    const FileError read = readAll(handle, 0, text, JOURNAL_SIZE + 1, got);
    static_cast<void>(fileClose(handle));
    must(read, "read", start.journal);
    textLength = got;
    std::size_t digits = 0;
    while (digits < got && text[digits] >= '0' && text[digits] <= '9')
        ++digits;
    const bool ended = digits + 2 == got && text[digits] == '\r' && text[digits + 1] == '\n';
    if (!ended)
        return digits == got || (digits + 1 == got && text[digits] == '\r') ? Journal::CutShort
                                                                            : Journal::Foreign;
    if (digits == 0 || digits > 20)
        return Journal::Foreign;
    length = 0;
    for (std::size_t i = 0; i < digits; ++i) {
        const FileOffset digit = static_cast<FileOffset>(text[i] - '0');
        // More than a length holds: no file is that long.
        constexpr FileOffset MOST = ~FileOffset{0} / 10;
        if (length > MOST || (length == MOST && digit > ~FileOffset{0} % 10))
            return Journal::Foreign;
        length = length * 10 + digit;
    }
    return Journal::Length;
}

// Writes `bytes` as the whole of the file `name`, on the disk when this returns.
FileError writeWhole(const char *name, const char *bytes, std::size_t count)
{
    FileHandle handle = 0;
    FileError error = fileCreate(name, handle);
    if (error != FILE_OK)
        return error;
    std::size_t done = 0;
    FileOffset size = 0;
    error = writeAll(handle, bytes, count, done);
    if (error == FILE_OK)
        error = fileSync(handle);
    if (error == FILE_OK)
        error = fileConfirm(handle, name, size);
    const FileError closed = fileClose(handle);
    return error != FILE_OK ? error : size != done ? FILE_NO_SPACE : closed;
}

void writeJournal(FileOffset backupSize)
{
    char text[JOURNAL_SIZE];
    std::size_t length = sizeof text;
    text[--length] = '\n';
    text[--length] = '\r';
    do {
        text[--length] = static_cast<char>('0' + backupSize % 10);
        backupSize /= 10;
    } while (backupSize != 0);
    start.journalWritten = true;
    must(writeWhole(start.journal, text + length, sizeof text - length), "write", start.journal);
}

// A journal that does not agree with the files: kept for a person to look at, said so,
// and then out of the way. It cuts nothing.
void setJournalAside(const char *text, std::size_t length)
{
    must(writeWhole(start.keptJournal, text, length), "write", start.keptJournal);
    must(fileRemove(start.journal), "remove", start.journal);
    const char *const pieces[] = {"vgamix: ",
                                  start.journal,
                                  " does not agree with ",
                                  start.backup,
                                  " and ",
                                  start.name,
                                  ": nothing was cut, and it is kept as ",
                                  start.keptJournal};
    char message[MESSAGE_SIZE];
    std::size_t used = 0;
    message[0] = 0;
    for (const char *piece : pieces)
        append(message, used, piece);
    hostNote(message);
}

// Writes the next `count` bytes of the log's records at the backup's write position, and
// has them on the disk, the backup then `expected` bytes long.
void toBackup(const char *bytes, std::size_t count)
{
    std::size_t done = 0;
    must(writeAll(start.backupHandle, bytes, count, done), "write", start.backup);
}

void addToBackup(FileOffset count, FileOffset expected, bool withFirstLine = false)
{
    const std::size_t first = start.layout->firstLine.size();
    if (records_.held == count && records_.pulled == 0) {
        // Held since they were counted, after the log's own first line: written from
        // there, with that line before them for a backup being made, in one go.
        const std::size_t lead = withFirstLine ? first : 0;
        records_.pulled = count;
        toBackup(countedRecords + first - lead, records_.held + lead);
    } else {
        if (withFirstLine)
            toBackup(start.layout->firstLine.data(), first);
        for (FileOffset at = 0; at < count;) {
            const std::size_t part =
                count - at < BLOCK_SIZE ? static_cast<std::size_t>(count - at) : BLOCK_SIZE;
            if (pullRecords(block, part) != part)
                giveUp("read", start.name, FILE_REMOVED);
            toBackup(block, part);
            at += part;
        }
    }
    FileOffset size = 0;
    FileError error = fileSync(start.backupHandle);
    if (error == FILE_OK)
        error = fileConfirm(start.backupHandle, start.backup, size);
    if (error == FILE_OK && size != expected)
        error = size < expected ? FILE_NO_SPACE : FILE_REMOVED;
    must(error, "write", start.backup);
}

// Adds the log's `records` bytes after its first line to the end of the backup.
void addRecords(FileOffset records)
{
    const std::string_view firstLine = start.layout->firstLine;
    const std::size_t first = firstLine.size();
    FileOffset before = 0;
    char journalText[JOURNAL_SIZE + 1];
    std::size_t journalLength = 0;
    const Journal journal = readJournal(before, journalText, journalLength);
    if (journal == Journal::Foreign)
        setJournalAside(journalText, journalLength);
    if (records == 0) {
        // An earlier start that had begun the log anew: its records are in the backup.
        if (journal == Journal::Length || journal == Journal::CutShort)
            must(fileRemove(start.journal), "remove", start.journal);
        return;
    }
    FileError error = fileOpen(start.backup, true, start.backupHandle);
    FileOffset size = 0; // of a backup made here: made empty
    if (error == FILE_MISSING) {
        must(fileCreate(start.backup, start.backupHandle), "create", start.backup);
        start.backupMade = true;
    } else {
        must(error, "open", start.backup);
    }
    start.backupOpen = true;
    if (!start.backupMade)
        must(fileSize(start.backupHandle, size), "read", start.backup);
    start.backupSize = size;
    bool agrees = false;
    if (journal == Journal::Length) {
        // The journal's length must be where a whole log ends (0 for a backup that the
        // earlier start was making), and all after the records' beginning there the
        // beginning of the log's records.
        const FileOffset from = before == 0 ? first : before;
        agrees = (before == 0 ? beginsLog(start.backupHandle, size, start.backup)
                              : before >= first && before <= size &&
                                    endsWithRecord(start.backupHandle, before, start.backup)) &&
                 (size <= from || (size - from <= records && backupTailIsLogs(from, size)));
        if (agrees)
            start.backupSize = before;
        else
            setJournalAside(journalText, journalLength);
    }
    start.inheritedJournal = agrees;
    // A backup without a whole first line is one that a start was making: it is made
    // anew, first line and records in one go. Any other ends with a whole record.
    const bool making = start.backupSize < first;
    if (making ? !beginsLog(start.backupHandle, start.backupSize, start.backup)
               : !endsWithRecord(start.backupHandle, start.backupSize, start.backup))
        giveUp("", start.backup, FILE_OK);
    if (making)
        start.backupSize = 0;

    // An earlier start's journal that says the same stays: made anew, it would be gone
    // for a moment while the backup still holds that start's addition.
    if (!agrees || before != start.backupSize)
        writeJournal(start.backupSize);
    start.backupTouched = true;
    // One made here is still empty, its write position at the start.
    if (!start.backupMade)
        must(fileTruncate(start.backupHandle, start.backupSize), "write", start.backup);
    beginRecords();
    addToBackup(records, start.backupSize + (making ? first : 0) + records, making);
}

// A mixer of another home in the folder (which sees nothing of this one's claim) may save
// while the start moves its log: what the log gained since its records were counted goes
// to the backup too. False when it gained no whole record. Not for a log rewritten from
// another form: a running mixer writes its own.
bool carryRacingSaves(FileOffset &records, bool removed)
{
    if (records == 0 || records_.rewriting)
        return false;
    FileOffset size = 0;
    // A home that cannot read a file once its name is gone (the page's storage) has no
    // other home writing beside it either.
    const FileError sized = fileSize(start.log, size);
    if (removed && sized != FILE_OK)
        return false;
    must(sized, "read", start.name);
    const FileOffset end = start.layout->firstLine.size() + records;
    FileOffset gained = 0;
    if (size <= end || !recordsFrom(start.log, end, size, start.name, gained) || gained == 0)
        return false;
    FileOffset backupSize = 0;
    must(fileSize(start.backupHandle, backupSize), "write", start.backup);
    addToBackup(gained, backupSize + gained);
    records += gained;
    return true;
}

// Whether the log open for the start is `size` bytes long.
bool logSizeIs(FileOffset size)
{
    FileOffset now = 0;
    return fileSize(start.log, now) == FILE_OK && now == size;
}

// Whether anything is under the name, as far as can be told.
bool present(const char *name)
{
    FileHandle handle = 0;
    const FileError error = fileOpen(name, false, handle);
    if (error == FILE_OK)
        static_cast<void>(fileClose(handle));
    return error != FILE_MISSING;
}

} // namespace

void startTextFile(const char *name, const char *backup, const char *journal, const char *keptJournal,
                   const LogLayout &layout)
{
    start = Start{name,  backup, journal, keptJournal, &layout, 0,     false, 0,
                  false, false,  false,   0,           false,   false, false};
    records_.held = 0;
    FileOffset records = 0;
    FileError error = fileOpen(name, false, start.log);
    if (error != FILE_MISSING) {
        must(error, "read", name);
        start.logOpen = true;
        FileOffset size = 0;
        must(fileSize(start.log, size), "read", name);
        records_.rewriting = false;
        if (!wholeRecords(start.log, size, name, records))
            records = rewrittenLength();
        // Read in one go to the end and all of them whole records, they are held where
        // they were counted.
        else if (records == size - layout.firstLine.size() &&
                 records + layout.firstLine.size() == firstReadOfCount)
            records_.held = static_cast<std::size_t>(records);
    }
    if (records > 0)
        showPicture();
    addRecords(records);
    while (carryRacingSaves(records, false)) {
    }
    // A log made anew rather than emptied: a copy of the mixer that still has the old one
    // open finds it gone at its next save, and stops. From here on nothing is taken back.
    if (records > 0) {
        start.pastRemoval = true;
        if ((error = fileRemove(name)) != FILE_OK) {
            closeStartFiles();
            if (present(name))
                fail("remove", name, error);
            const char *const pieces[] = {name,
                                          " was removed, but its folder could not be written to the disk"};
            failWith(pieces, sizeof pieces / sizeof pieces[0], error);
        }
        // A save that got in after the last look and before the name went is still in
        // the file this start holds open (where the home lets a file open be removed).
        carryRacingSaves(records, true);
    }
    // Closing what was synced and confirmed loses nothing whatever it answers.
    const bool onlyFirstLine = start.logOpen && records == 0 &&
                               beginsLog(start.log, layout.firstLine.size(), name) &&
                               logSizeIs(layout.firstLine.size());
    closeStartFiles();
    FileHandle kept = 0;
    // Only a plain file is kept: anything else under the name is for the create to refuse.
    const bool keep = onlyFirstLine && fileOpen(name, true, kept) == FILE_OK;
    if (keep)
        static_cast<void>(fileClose(kept));
    if (keep) {
        // Begun already: kept, not emptied, so that a save of a mixer still writing it
        // (another home's) stays.
        appendTextFile(name, layout);
    } else {
        createTextFile(name);
        writeText(layout.firstLine);
        commitTextFile();
    }
    // The journal goes last, once the log holds no record that the backup holds too, and
    // before the run saves anything: one left behind would take back the next start's.
    if ((start.journalWritten || start.inheritedJournal) && (error = fileRemove(journal)) != FILE_OK)
        fail("remove", journal, error);
}

void appendTextFile(const char *name, const LogLayout &layout)
{
    start = Start{name,  nullptr, nullptr, nullptr, &layout, 0,     false, 0,
                  false, false,   false,   0,       false,   false, false};
    FileError error = fileOpen(name, true, start.log);
    if (error == FILE_MISSING) {
        // The first line goes to the disk with the first record.
        createTextFile(name);
        writeText(layout.firstLine);
        return;
    }
    if (error != FILE_OK)
        fail("open", name, error);
    start.logOpen = true;
    FileOffset size = 0;
    must(fileSize(start.log, size), "read", name);
    FileOffset end = 0;
    if (!wholeRecords(start.log, size, name, end))
        giveUp("", name, FILE_OK);
    end += layout.firstLine.size();
    // A log whose first line was cut short is begun again.
    if (size < layout.firstLine.size())
        end = 0;
    char last = 0;
    if (end > 0)
        readAt(start.log, end - 1, &last, 1, name);
    // Which also puts the write position at the end.
    must(fileTruncate(start.log, end), "write", name);
    start.logOpen = false;
    file.name = name;
    file.last = file.lastCommitted = last;
    file.handle = start.log;
    file.buffered = 0;
    file.written = end;
    file.committed = end;
    file.made = false;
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
    file.made = true;
    file.open = true;
}

void writeText(std::string_view text)
{
    for (const char character : text) {
        if (file.buffered == BUFFER_SIZE)
            flushBuffer();
        file.buffer[file.buffered++] = character;
        file.last = character;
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
    // and holds what this run wrote. A file this run made a moment ago, with nothing
    // committed yet, holds nothing of anyone else's: its bytes go straight in.
    if (file.made)
        flushBuffer();
    for (bool synced = file.buffered == 0;; synced = true) {
        FileOffset size = 0;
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
    // Cut by another program between the check and the write, the file would hold a
    // hole where its last commit ended, of the same length as what was cut.
    if (file.committed > 0 && file.written > file.committed) {
        char before = 0;
        std::size_t got = 0;
        FileError error = readAll(file.handle, file.committed - 1, &before, 1, got);
        // A read may move the write position (DOS, Windows): back to the end.
        if (error == FILE_OK)
            error = fileTruncate(file.handle, file.written);
        if (error != FILE_OK)
            failWrite(error);
        if (got == 1 && before != file.lastCommitted)
            failChanged();
    }
    file.committed = file.written;
    file.lastCommitted = file.last;
    file.made = false;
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
