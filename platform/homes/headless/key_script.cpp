/*
 * Turns script words into queued key polls. parseKeyScript tries each word as typed text, then as
 * an empty poll or quit, then as a named key and finally as a single character, and stops at the
 * first word that fits none. keyScript splits one string into such words and hands them on,
 * turning a failure into an exception.
 */
#include "platform/homes/headless/key_script.h"

#include "platform/pc.h"
#include "platform/shared/cp437/cp437.h"

#include <sstream>
#include <stdexcept>

namespace {

struct NamedKey {
    const char *name;
    KeyText text;
};

// Names match whole and by case, so "Up" is found while "up" is rejected.
const NamedKey NAMED_KEYS[] = {
    {"Up", extendedKeyText(SCAN_UP)},
    {"Down", extendedKeyText(SCAN_DOWN)},
    {"Left", extendedKeyText(SCAN_LEFT)},
    {"Right", extendedKeyText(SCAN_RIGHT)},
    {"Home", extendedKeyText(SCAN_HOME)},
    {"End", extendedKeyText(SCAN_END)},
    {"Insert", extendedKeyText(SCAN_INSERT)},
    {"Delete", extendedKeyText(SCAN_DELETE)},
    {"Prior", extendedKeyText(SCAN_PAGE_UP)},
    {"Next", extendedKeyText(SCAN_PAGE_DOWN)},
    {"F1", extendedKeyText(SCAN_F1)},
    {"F2", extendedKeyText(SCAN_F2)},
    {"F3", extendedKeyText(SCAN_F3)},
    {"F4", extendedKeyText(SCAN_F4)},
    {"F5", extendedKeyText(SCAN_F5)},
    {"F6", extendedKeyText(SCAN_F6)},
    {"F7", extendedKeyText(SCAN_F7)},
    {"F8", extendedKeyText(SCAN_F8)},
    {"F9", extendedKeyText(SCAN_F9)},
    {"F10", extendedKeyText(SCAN_F10)},
    {"F11", extendedKeyText(SCAN_F11)},
    {"F12", extendedKeyText(SCAN_F12)},
    {"Return", characterKeyText(static_cast<char>(CHARACTER_ENTER))},
    {"BackSpace", characterKeyText(static_cast<char>(CHARACTER_BACKSPACE))},
    {"Escape", characterKeyText(static_cast<char>(CHARACTER_ESCAPE))},
    {"Tab", characterKeyText(static_cast<char>(CHARACTER_TAB))},
    {"space", characterKeyText(' ')},
};

ScriptedKey ordinary(const KeyText &text)
{
    ScriptedKey key;
    key.text = text;
    return key;
}

} // namespace

// Keys are appended as the words are read, so after a failure those from the words before the bad
// one stay in `keys`.
bool parseKeyScript(const std::vector<std::string> &words, std::deque<ScriptedKey> &keys, std::string &error)
{
    for (const std::string &word : words) {
        if (word.rfind("type:", 0) == 0) {
            char converted[1024];
            const std::size_t count =
                utf8ToCp437(std::string_view(word).substr(5), converted, sizeof converted);
            // Each converted byte becomes a key of its own: "type:ab" queues a, then b.
            for (std::size_t i = 0; i < count; ++i)
                keys.push_back(ordinary(characterKeyText(converted[i])));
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
                keys.push_back(ordinary(named.text));
                found = true;
                break;
            }
        }
        // The size counts bytes, so a character that takes several in UTF-8, such as é, does not
        // pass here and needs "type:".
        if (!found && word.size() == 1) {
            keys.push_back(ordinary(characterKeyText(word[0])));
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
    // Splitting at blanks turns "type:a b" into "type:a" and "b", which queues a and b with no
    // space between them; the word "space" gives one.
    for (std::string word; in >> word;)
        split.push_back(word);
    std::deque<ScriptedKey> keys;
    std::string error;
    if (!parseKeyScript(split, keys, error))
        throw std::invalid_argument(error);
    return keys;
}
