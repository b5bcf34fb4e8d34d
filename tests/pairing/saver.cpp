// The first program of a pairing: a mixer of this home that claims the folder's log,
// starts it and saves record after record as fast as it can, printing each record's
// number once its commit has returned (acknowledged), until a save fails or the count
// is reached. A home's start beside it must lose none of what it printed.
//   vgamix-saver COUNT
#include "colourlog/colour_log.h"
#include "platform/homes/headless/headless.h"
#include "platform/platform.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>

int main(int argc, char **argv)
{
    const long count = argc > 1 ? std::atol(argv[1]) : 100000;
    std::setvbuf(stdout, nullptr, _IOLBF, 0);
    try {
        openColourLog();
        std::printf("started\n");
        for (long number = 0; number < count; ++number) {
            char description[DESCRIPTION_WIDTH];
            std::memset(description, ' ', sizeof description);
            char digits[16];
            const int length = std::snprintf(digits, sizeof digits, "R%06ld", number);
            std::memcpy(description, digits, static_cast<std::size_t>(length));
            char text[LONGEST_RECORD];
            writeText(std::string_view(
                text, formatRecord(description, ColourState{63, 23, 63, Channel::Blue}, text)));
            commitTextFile();
            std::printf("%ld\n", number);
        }
        closeTextFile();
    } catch (const ServiceFailed &failure) {
        std::fprintf(stderr, "%s\n", failure.message.c_str());
        return 1;
    }
    return 0;
}
