/*
 * Adds the colours of palette files to the colour log, then shows them. Files are read again for
 * each stage: `counted` checks a file and counts its colours, `passed` adds that many records, and
 * `passed` with an output prints that many lines. The counts tie the reads together: a file that
 * gives fewer colours when adding sends the log back to its last commit. The log is closed before
 * the first line is shown, so a failed output leaves the records in place.
 */
#include "platform/shared/commandline/import_command.h"

#include "colourlog/colour_import.h"
#include "platform/shared/commandline/command_line.h"

namespace {

// More files than this at once are refused: each one's count of colours is kept.
constexpr std::size_t MOST_FILES = 256;

void printTo(void *context, std::string_view text)
{
    const ErrorOutput &errors = *static_cast<const ErrorOutput *>(context);
    errors.print(errors.context, text);
}

// Standard output, in blocks: a line a colour is many small writes, which a DOS call
// each makes slow.
struct Output {
    const ExportStreams *streams;
    bool failed;
    const char *reason;
    char buffer[256]; // a few lines: DOS's one segment has little room to spare
    std::size_t length;

    // Empties the block even when this write or an earlier one failed, so that writeTo finds room
    // again; what was in it is then dropped.
    void flush()
    {
        if (!failed && length > 0)
            failed = !streams->write(streams->context, buffer, length, reason);
        length = 0;
    }
};

void writeTo(void *context, std::string_view text)
{
    Output &output = *static_cast<Output *>(context);
    for (const char character : text) {
        // A full block goes out only when another character comes, so the caller must flush the
        // last one itself.
        if (output.length == sizeof output.buffer)
            output.flush();
        output.buffer[output.length++] = character;
    }
}

void printTypes(void (*print)(void *context, std::string_view text), void *context)
{
    for (const PaletteTypeName &type : PALETTE_TYPES) {
        print(context, "  ");
        const std::string_view name = type.name;
        print(context, name);
        print(context, std::string_view("        ", 8 - name.size()));
        print(context, type.title);
        print(context, "\n");
    }
}

// Cuts what does not fit without a word. The longest line, with two-digit levels and a three-digit
// distance, is 46 characters of the 48.
void appendText(ImportedLine &line, std::string_view text)
{
    for (const char character : text)
        if (line.length < sizeof line.characters)
            line.characters[line.length++] = character;
}

// Two columns for a level: 7 becomes " 7" and 42 stays "42". The first and last characters of
// formatNumber's text are left out, as only the digits between them are wanted.
void appendLevel(ImportedLine &line, long number)
{
    const NumberText text = formatNumber(number);
    if (number < 10)
        appendText(line, " ");
    appendText(line, std::string_view(text.characters + 1, text.length - 2));
}

struct Count {
    std::uint32_t colours;
};

// Never asks to stop, so that a fault anywhere in the file is met before the log is touched.
bool counted(void *context, const ImportedColour &)
{
    ++static_cast<Count *>(context)->colours;
    return true;
}

// The colours of one file, as many as the checking read counted.
struct Pass {
    // Starts at the checking read's count; above 0 after a read, the file gave fewer colours than
    // before.
    std::uint32_t left;
    Output *output; // showing; else adding to the log
    std::string_view lineEnd;
};

// Takes no more colours than were counted, even from a file that grew since. It answers false with
// the last one: from 2 left, the calls return true, then false.
bool passed(void *context, const ImportedColour &colour)
{
    Pass &pass = *static_cast<Pass *>(context);
    if (pass.left == 0)
        return false;
    --pass.left;
    if (pass.output == nullptr) {
        SavedColour padded = colour.saved;
        // writeColourRecord is given no length, so what lies after the description's own must be
        // blanks, not leftovers.
        for (std::size_t i = padded.descriptionLength; i < DESCRIPTION_WIDTH; ++i)
            padded.description[i] = ' ';
        writeColourRecord(padded.description, padded.levels);
    } else {
        writeTo(pass.output, importedLine(colour).view());
        writeTo(pass.output, pass.lineEnd);
    }
    return pass.left > 0;
}

void printProblem(const ErrorOutput &errors, const ImportProblem &problem)
{
    ErrorOutput output = errors;
    printTo(&output, "vgamix: ");
    if (problem.unknownType) {
        printTo(&output, problem.problem.log);
        printTo(&output, ": not a palette of a type that import reads; it reads:\n");
        printTypes(printTo, &output);
        return;
    }
    describeExportProblem(problem.problem, "standard output", printTo, &output);
    printTo(&output, "\n");
}

void printUsageTo(const ErrorOutput &errors)
{
    ErrorOutput output = errors;
    printImportUsage(printTo, &output);
}

} // namespace

ImportedLine importedLine(const ImportedColour &colour)
{
    ImportedLine line;
    constexpr char DIGITS[] = "0123456789abcdef";
    appendText(line, "#");
    for (const std::uint8_t channel : {colour.red, colour.green, colour.blue}) {
        // High half first: 0xA7 gives "a7".
        const char pair[2] = {DIGITS[channel >> 4], DIGITS[channel & 0x0F]};
        appendText(line, std::string_view(pair, 2));
    }
    appendText(line, "  BLUE ");
    appendLevel(line, colour.saved.levels.blue);
    appendText(line, "  GREEN ");
    appendLevel(line, colour.saved.levels.green);
    appendText(line, "  RED ");
    appendLevel(line, colour.saved.levels.red);
    appendText(line, "  off by ");
    const NumberText distance = formatNumber(colour.distance());
    appendText(line, std::string_view(distance.characters + 1, distance.length - 2));
    return line;
}

void printImportUsage(void (*print)(void *context, std::string_view text), void *context)
{
    print(context, "Usage: vgamix import [--dry-run] FILE...\n"
                   "Adds the colours of the palettes FILE... to COLORS.TXT of the current\n"
                   "directory as saved colours, each at the nearest 6-bit levels, and shows one a\n"
                   "line: the colour, its levels and how far they are from it in 8-bit units.\n"
                   "--dry-run shows them without adding. The type is told by the content (the\n"
                   "extension where the content leaves it open):\n");
    printTypes(print, context);
}

int runImportCommand(const char *const *words, std::size_t count, const ExportStreams &streams,
                     const ErrorOutput &errors, std::string_view lineEnd)
{
    if (count == 1 && std::string_view(words[0]) == "--help") {
        static Output output;
        output = Output{&streams, false, "", {}, 0};
        printImportUsage(writeTo, &output);
        output.flush();
        return output.failed ? 1 : 0;
    }
    bool dryRun = false;
    std::size_t first = 0;
    // "--" ends the options, so that a file name may begin with a dash: "--dry-run -- -a" leaves
    // `first` at 2 and one file. A "-" alone is bad usage.
    for (; first < count && words[first][0] == '-'; ++first) {
        const std::string_view word = words[first];
        if (word == "--") {
            ++first;
            break;
        }
        if (word != "--dry-run") {
            printUsageTo(errors);
            return BAD_USAGE_STATUS;
        }
        dryRun = true;
    }
    const char *const *files = words + first;
    const std::size_t fileCount = count - first;
    if (fileCount == 0) {
        printUsageTo(errors);
        return BAD_USAGE_STATUS;
    }
    if (fileCount > MOST_FILES) {
        errors.print(errors.context, "vgamix: import takes at most 256 files at once\n");
        return BAD_USAGE_STATUS;
    }

    // Every file read and checked whole before anything is added.
    static std::uint32_t colours[MOST_FILES];
    std::uint32_t total = 0;
    ImportProblem problem;
    for (std::size_t i = 0; i < fileCount; ++i) {
        Count found{0};
        // The first bad file ends the run while the log is still untouched, even if the files
        // before it were good.
        if (!importPalette(files[i], streams, counted, &found, problem)) {
            printProblem(errors, problem);
            return problem.unknownType ? BAD_USAGE_STATUS : 1;
        }
        colours[i] = found.colours;
        total += found.colours;
    }

    if (!dryRun && total > 0) {
        // Claimed before it is opened: a log in use by another run ends this one here, with
        // nothing written.
        claimTextFile(LOG_FILE_NAME);
        appendTextFile(LOG_FILE_NAME, COLOUR_LOG_LAYOUT);
        for (std::size_t i = 0; i < fileCount; ++i) {
            Pass pass{colours[i], nullptr, lineEnd};
            const bool read = colours[i] == 0 || importPalette(files[i], streams, passed, &pass, problem);
            // A file can be read without a fault and still have changed: 5 colours counted and 3
            // now leaves 2.
            if (!read || pass.left > 0) {
                // Drops what is buffered and cuts the log back to its last commit.
                takeBackTextFile();
                if (!read) {
                    printProblem(errors, problem);
                } else {
                    errors.print(errors.context, "vgamix: ");
                    errors.print(errors.context, files[i]);
                    errors.print(errors.context,
                                 " changed while it was read: nothing was added, import again\n");
                }
                return 1;
            }
        }
        // Whole records, on the disk, before they are shown as added.
        closeTextFile();
    }

    static Output output;
    output = Output{&streams, false, "", {}, 0};
    // The results of these reads are not looked at: the log is closed, so a file changed by now
    // cannot alter what was added. A failed output stops before the next file.
    for (std::size_t i = 0; i < fileCount && !output.failed; ++i) {
        Pass pass{colours[i], &output, lineEnd};
        if (colours[i] > 0)
            static_cast<void>(importPalette(files[i], streams, passed, &pass, problem));
    }
    output.flush();
    if (!output.failed)
        return 0;
    errors.print(errors.context, "vgamix: standard output: ");
    errors.print(errors.context, output.reason);
    errors.print(errors.context, "\n");
    return 1;
}
