// SAVER.COM: the first program of a pairing on DOS, a mixer that saves record after
// record as fast as it can. Each record's number goes to ACKS.TXT, on the disk, once the
// record's commit has returned: what it acknowledged. It stops at the first save that
// fails (its log moved by another program's start), or after 100,000.
#include "colourlog/colour_log.h"
#include "platform/platform.h"

extern "C" void dosMain()
{
    FileHandle acks = 0;
    if (fileCreate("ACKS.TXT", acks) != FILE_OK)
        hostServiceFailed("SAVER: cannot create ACKS.TXT");
    openColourLog();
    for (long number = 0; number < 100000; ++number) {
        char description[DESCRIPTION_WIDTH];
        for (char &character : description)
            character = ' ';
        char digits[8] = {'R'};
        for (int place = 6, rest = static_cast<int>(number); place > 0; --place, rest /= 10)
            digits[place] = static_cast<char>('0' + rest % 10);
        for (int i = 0; i < 7; ++i)
            description[i] = digits[i];
        char text[LONGEST_RECORD];
        writeText(
            std::string_view(text, formatRecord(description, ColourState{63, 23, 63, Channel::Blue}, text)));
        commitTextFile();
        digits[7] = '\n';
        std::size_t written = 0;
        if (fileWrite(acks, digits + 1, 7, written) != FILE_OK || written != 7 || fileSync(acks) != FILE_OK)
            hostServiceFailed("SAVER: cannot write ACKS.TXT");
    }
    closeTextFile();
    terminateProgram();
}
