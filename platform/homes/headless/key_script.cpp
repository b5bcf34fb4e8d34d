#include "platform/homes/headless/key_script.h"

#include "platform/shared/cp437/cp437.h"

#include <sstream>
#include <stdexcept>

namespace {

struct NamedKey {
    const char *name;
    int first;  // 0 for an extended key
    int second; // scan code of an extended key
};

constexpr NamedKey NAMED_KEYS[] = {
    {"Up", 0, 72},   {"Down", 0, 80},   {"Left", 0, 75},    {"Right", 0, 77},     {"Home", 0, 71},
    {"End", 0, 79},  {"Insert", 0, 82}, {"Delete", 0, 83},  {"Prior", 0, 73},     {"Next", 0, 81},
    {"F1", 0, 59},   {"F2", 0, 60},     {"F3", 0, 61},      {"F4", 0, 62},        {"F5", 0, 63},
    {"F6", 0, 64},   {"F7", 0, 65},     {"F8", 0, 66},      {"F9", 0, 67},        {"F10", 0, 68},
    {"F11", 0, 133}, {"F12", 0, 134},   {"Return", 13, -1}, {"BackSpace", 8, -1}, {"Escape", 27, -1},
    {"Tab", 9, -1},  {"space", 32, -1},
};

ScriptedKey ordinary(char character)
{
    ScriptedKey key;
    key.text.length = 1;
    key.text.characters[0] = character;
    return key;
}

} // namespace

bool parseKeyScript(const std::vector<std::string> &words, std::deque<ScriptedKey> &keys, std::string &error)
{
    for (const std::string &word : words) {
        if (word.rfind("type:", 0) == 0) {
            char converted[1024];
            const std::size_t count =
                utf8ToCp437(std::string_view(word).substr(5), converted, sizeof converted);
            for (std::size_t i = 0; i < count; ++i)
                keys.push_back(ordinary(converted[i]));
            continue;
        }
        if (word == "none" || word == "quit") {
            ScriptedKey key;
            key.kind = word == "none" ? ScriptedKey::Kind::Nothing : ScriptedKey::Kind::Quit;
            keys.push_back(key);
            continue;
        }
        bool found = false;
        for (const NamedKey &named : NAMED_KEYS) {
            if (word == named.name) {
                ScriptedKey key = ordinary(static_cast<char>(named.first));
                if (named.second >= 0) {
                    key.text.length = 2;
                    key.text.characters[1] = static_cast<char>(named.second);
                }
                keys.push_back(key);
                found = true;
                break;
            }
        }
        if (!found && word.size() == 1) {
            keys.push_back(ordinary(word[0]));
            found = true;
        }
        if (!found) {
            error = "unknown key word: " + word;
            return false;
        }
    }
    return true;
}

std::deque<ScriptedKey> keyScript(const std::string &words)
{
    std::istringstream in(words);
    std::vector<std::string> split;
    for (std::string word; in >> word;)
        split.push_back(word);
    std::deque<ScriptedKey> keys;
    std::string error;
    if (!parseKeyScript(split, keys, error))
        throw std::invalid_argument(error);
    return keys;
}
