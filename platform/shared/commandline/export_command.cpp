/*
 * Runs the export command from its words to its exit status. The words are checked first, then the
 * format is looked up, then a binary format is kept off a terminal, and only after that are the
 * logs exported through the streams. Text goes out through a print function and an opaque context,
 * so the same usage can reach standard output or standard error.
 */
#include "platform/shared/commandline/export_command.h"

#include "platform/shared/commandline/command_line.h"

namespace {

void printTo(void *context, std::string_view text)
{
    const ErrorOutput &errors = *static_cast<const ErrorOutput *>(context);
    errors.print(errors.context, text);
}

struct OutputWriter {
    const ExportStreams *streams;
    bool failed;
};

// Keeps the first failure and drops the pieces after it, so the caller need look at `failed` only
// once, at the end.
void writeTo(void *context, std::string_view text)
{
    OutputWriter &output = *static_cast<OutputWriter *>(context);
    const char *reason = "";
    if (!output.failed)
        output.failed = !output.streams->write(output.streams->context, text.data(), text.size(), reason);
}

} // namespace

void printExportUsage(void (*print)(void *context, std::string_view text), void *context)
{
    print(context, "Usage: vgamix export FORMAT [FILE...]\n"
                   "Writes the colours saved in the colour logs FILE... (by default COLORS.BAK,\n"
                   "then COLORS.TXT), oldest first, to standard output as FORMAT:\n");
    for (const ExportFormat &format : EXPORT_FORMATS) {
        print(context, "  ");
        const std::string_view name = format.name;
        print(context, name);
        // Pads the name to 8 columns: 3 characters get 5 spaces. A name must not exceed 8, or the
        // unsigned difference wraps.
        print(context, std::string_view("        ", 8 - name.size()));
        print(context, format.title);
        print(context, "\n");
    }
}

int runExportCommand(const char *const *words, std::size_t count, const ExportStreams &streams,
                     const ErrorOutput &errors)
{
    if (count == 1 && std::string_view(words[0]) == "--help") {
        OutputWriter output{&streams, false};
        printExportUsage(writeTo, &output);
        return output.failed ? 1 : 0;
    }
    // The count is tested first, as without words there is no words[0] to read; no format and an
    // unknown one end alike.
    const ExportFormat *format = count == 0 ? nullptr : findExportFormat(words[0]);
    if (format == nullptr) {
        ErrorOutput output = errors;
        printExportUsage(printTo, &output);
        return BAD_USAGE_STATUS;
    }
    // As compressors do: bytes that would garble the terminal go to a file or a pipe.
    if (format->binary && streams.outputIsTerminal(streams.context)) {
        ErrorOutput output = errors;
        printTo(&output, "vgamix: a ");
        printTo(&output, format->title);
        printTo(&output, " is not written to a terminal: send it to a file, as in\n  vgamix export ");
        printTo(&output, format->name);
        printTo(&output, " > ");
        printTo(&output, format->fileName);
        printTo(&output, "\n");
        return BAD_USAGE_STATUS;
    }
    const bool named = count > 1;
    // The first word is the format: of three words, the last two are logs.
    const char *const *logs = named ? words + 1 : DEFAULT_EXPORT_LOGS;
    const std::size_t logCount = named ? count - 1 : DEFAULT_EXPORT_LOG_COUNT;
    ExportProblem problem;
    if (exportSavedColours(*format, logs, logCount, !named, streams, problem))
        return 0;
    ErrorOutput output = errors;
    printTo(&output, "vgamix: ");
    describeExportProblem(problem, "standard output", printTo, &output);
    printTo(&output, "\n");
    return 1;
}
