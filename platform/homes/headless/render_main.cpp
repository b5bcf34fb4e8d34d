// vgamix-headless: runs the mixer on the in-memory surface with scripted keys and
// writes the screen as an indexed PNG. Reference images for the window and DOS tests
// and the README's screenshot come from here.
#include "platform/homes/headless/headless.h"
#include "platform/homes/headless/key_script.h"
#include "platform/homes/headless/png_image.h"
#include "platform/shared/logfile/log_file.h"

#include <cstdio>
#include <cstring>
#include <string>
#include <unistd.h>
#include <vector>

int main(int argc, char **argv)
{
    std::string png;
    std::vector<std::string> words;
    for (int i = 1; i < argc; ++i) {
        if (std::strcmp(argv[i], "--png") == 0 && i + 1 < argc) {
            // Taken relative to where we were started, not to --dir.
            png = argv[++i];
            if (png[0] != '/') {
                char here[4096];
                if (::getcwd(here, sizeof here) != nullptr)
                    png = std::string(here) + "/" + png;
            }
        } else if (std::strcmp(argv[i], "--dir") == 0 && i + 1 < argc) {
            if (::chdir(argv[++i]) != 0) {
                std::fprintf(stderr, "vgamix-headless: cannot enter %s\n", argv[i]);
                return 2;
            }
        } else if (std::strcmp(argv[i], "--help") == 0) {
            std::printf("usage: vgamix-headless [--png FILE] [--dir DIR] KEY-WORD...\n");
            return 0;
        } else {
            words.push_back(argv[i]);
        }
    }
    resetHeadlessMachine();
    std::string error;
    if (!parseKeyScript(words, headlessMachine().keys, error)) {
        std::fprintf(stderr, "vgamix-headless: %s\n", error.c_str());
        return 2;
    }
    int status = 0;
    try {
        runHeadless();
    } catch (const ServiceFailed &failure) {
        std::fprintf(stderr, "%s\n", failure.message.c_str());
        status = 1;
    }
    abandonTextFile();
    if (!png.empty() && !writeIndexedPng(png, imageOfSurface(*headlessMachine().surface), error)) {
        std::fprintf(stderr, "vgamix-headless: %s\n", error.c_str());
        return 2;
    }
    return status;
}
