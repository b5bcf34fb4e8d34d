// The platform services in a web page: the display draws into the in-memory surface
// that the page's canvas shows, and keys come from the page's events. The program
// waits for a key suspended on a promise, so an idle page costs nothing.
#include "colourlog/colour_log.h"
#include "editor/editor.h"
#include "editor/screen.h"
#include "platform/homes/web/page.h"
#include "platform/homes/web/web.h"
#include "platform/pc.h"
#include "platform/platform.h"
#include "platform/shared/cp437/cp437.h"
#include "platform/shared/lineentry/line_entry.h"
#include "platform/shared/presenter/presenter.h"
#include "platform/shared/surface/surface_display.h"

#include <cstdio>
#include <string_view>

namespace {

Mode12Surface *surface = nullptr;
Presenter presenter;
KeyQueue typedText;
// The picture as the canvas takes it: RGBA bytes, each pixel one little-endian word.
std::uint32_t frame[SCREEN_WIDTH * SCREEN_HEIGHT];

// What the screen says in words, for the page to speak: the status row's text as it
// was printed, and the channel whose bar has the frame.
char statusRow[TEXT_COLUMNS];
int framedChannel = 0;
bool wasTyping = false;

void clearStatusRow()
{
    for (char &cell : statusRow)
        cell = ' ';
}

void noteCall(const DisplayCall &call)
{
    const std::string_view name = call.name;
    if (name == "printText") {
        if (surface->cursorRow() != STATUS_ROW)
            return;
        for (std::size_t i = 0; i < call.text.size(); ++i) {
            const std::size_t column = static_cast<std::size_t>(surface->cursorColumn() - 1) + i;
            if (column < TEXT_COLUMNS)
                statusRow[column] = call.text[i];
        }
    } else if (name == "drawBox") {
        const int *const box = call.arguments;
        if (box[4] == FRAME_ATTRIBUTE && call.word != nullptr && std::string_view(call.word) == "outline" &&
            box[1] == 375 && box[3] == 425)
            framedChannel = (box[0] - 140) / 150;
    } else if (name == "setScreenMode" || name == "clearScreen") {
        clearStatusRow();
    }
}

// The status row shows the legend (it opens with the arrow left, 27) with the readouts,
// or else the prompt of a save.
constexpr char LEGEND_START = 27;

bool statusShowsLevels()
{
    const auto digitsAt = [](int column) {
        const char tens = statusRow[column - 1];
        const char ones = statusRow[column];
        return (tens == ' ' || (tens >= '0' && tens <= '9')) && ones >= '0' && ones <= '9';
    };
    return statusRow[0] == LEGEND_START && digitsAt(BLUE_READOUT_COLUMN) && digitsAt(GREEN_READOUT_COLUMN) &&
           digitsAt(RED_READOUT_COLUMN);
}

int levelAt(int column)
{
    const char tens = statusRow[column - 1];
    return (tens == ' ' ? 0 : tens - '0') * 10 + (statusRow[column] - '0');
}

// Appends ASCII text to the words.
void say(int *words, int &count, int capacity, const char *text)
{
    for (; *text != 0 && count < capacity; ++text)
        words[count++] = static_cast<unsigned char>(*text);
}

void sayNumber(int *words, int &count, int capacity, int number)
{
    char digits[4];
    std::snprintf(digits, sizeof digits, "%d", number);
    say(words, count, capacity, digits);
}

// Tells the page what the screen says: the levels and the selected channel, the prompt
// with what is typed, or nothing once the graphics are gone.
void speakScreen()
{
    constexpr int CAPACITY = 160;
    int words[CAPACITY];
    int count = 0;
    bool typing = false;
    if (surface->mode() != GRAPHICS_MODE) {
        // nothing to say: the page says why
    } else if (statusShowsLevels()) {
        static const char *const NAMES[] = {"blue", "green", "red"};
        if (wasTyping)
            say(words, count, CAPACITY, "Colour saved. ");
        say(words, count, CAPACITY, "Blue ");
        sayNumber(words, count, CAPACITY, levelAt(BLUE_READOUT_COLUMN));
        say(words, count, CAPACITY, ", green ");
        sayNumber(words, count, CAPACITY, levelAt(GREEN_READOUT_COLUMN));
        say(words, count, CAPACITY, ", red ");
        sayNumber(words, count, CAPACITY, levelAt(RED_READOUT_COLUMN));
        say(words, count, CAPACITY, "; ");
        say(words, count, CAPACITY, NAMES[framedChannel >= 0 && framedChannel < 3 ? framedChannel : 0]);
        say(words, count, CAPACITY, " selected");
    } else {
        typing = true;
        int length = TEXT_COLUMNS;
        while (length > 0 && statusRow[length - 1] == ' ')
            --length;
        for (int i = 0; i < length && count < CAPACITY; ++i)
            words[count++] = static_cast<int>(CP437_UNICODE[static_cast<unsigned char>(statusRow[i])]);
    }
    wasTyping = typing;
    pageSpeak(words, count, typing ? 1 : 0);
}

struct WebKey {
    const char *key; // KeyboardEvent.key
    std::uint8_t scanCode;
};

// The keypad with NumLock off gives these same names; with NumLock on it types digits.
constexpr WebKey EXTENDED_KEYS[] = {
    {"ArrowUp", SCAN_UP},     {"ArrowDown", SCAN_DOWN},
    {"ArrowLeft", SCAN_LEFT}, {"ArrowRight", SCAN_RIGHT},
    {"Home", SCAN_HOME},      {"End", SCAN_END},
    {"Insert", SCAN_INSERT},  {"Delete", SCAN_DELETE},
    {"PageUp", SCAN_PAGE_UP}, {"PageDown", SCAN_PAGE_DOWN},
    {"F1", SCAN_F1},          {"F2", SCAN_F2},
    {"F3", SCAN_F3},          {"F4", SCAN_F4},
    {"F5", SCAN_F5},          {"F6", SCAN_F6},
    {"F7", SCAN_F7},          {"F8", SCAN_F8},
    {"F9", SCAN_F9},          {"F10", SCAN_F10},
    {"F11", SCAN_F11},        {"F12", SCAN_F12},
};

constexpr WebKey WEB_CONTROL_KEYS[] = {
    {"Enter", CHARACTER_ENTER},
    {"Backspace", CHARACTER_BACKSPACE},
    {"Escape", CHARACTER_ESCAPE},
    {"Tab", CHARACTER_TAB},
};

// Control keys are numbered after the scan codes, letters (for Ctrl) after them.
constexpr int CONTROL_KEY_BASE = 256;
constexpr int LETTER_KEY_BASE = 512;
constexpr unsigned COMBINATIONS = MODIFIER_SHIFT | MODIFIER_CTRL | MODIFIER_ALT;

// What a press of the page's key `number` gives, as a PC gives it: `keypad` for a key
// of the keypad, `numLock` its state. Printable letters come as typed text instead.
KeyText keyOfPress(int number, unsigned modifiers, bool keypad, bool numLock)
{
    if (number >= LETTER_KEY_BASE) {
        if ((modifiers & (MODIFIER_CTRL | MODIFIER_ALT)) != MODIFIER_CTRL)
            return KeyText{};
        return characterKeyText(
            static_cast<char>(controlCodeOfLetter(static_cast<char>(number - LETTER_KEY_BASE))));
    }
    if (number >= CONTROL_KEY_BASE)
        return characterKeyText(static_cast<char>(
            modifiedControlCharacter(static_cast<std::uint8_t>(number - CONTROL_KEY_BASE), modifiers)));
    const auto plain = static_cast<std::uint8_t>(number);
    // A browser on Windows gives Shift and a keypad key with NumLock off as the cursor
    // key; a PC gives the digit. (With NumLock on it lets Shift go for the key.)
    if (keypad && (modifiers & MODIFIER_SHIFT) != 0 && keypadGivesDigit(numLock, modifiers) &&
        keypadCharacter(plain) != 0)
        return characterKeyText(keypadCharacter(plain));
    const std::uint8_t code = modifiedScanCode(plain, modifiers);
    return code == 0 ? KeyText{} : extendedKeyText(code);
}

// The keys whose browser action the mixer takes over: those that give a key the key
// loop or the line entry acts on. Any other key, and these with modifiers that turn
// them into codes the mixer ignores, keep their browser action (Alt+Left goes back,
// Ctrl+End scrolls).
bool mixerActsOn(const KeyText &key)
{
    if (key.length == 2)
        return isCommandKey(static_cast<KeyCode>(key.characters[1]));
    return key.length == 1 && lineEntryTakes(static_cast<unsigned char>(key.characters[0]));
}

// Bit n: the mixer acts on the key with modifiers n.
int preventMask(int number, bool keypad)
{
    int mask = 0;
    for (unsigned modifiers = 0; modifiers <= COMBINATIONS; ++modifiers)
        if (mixerActsOn(keyOfPress(number, modifiers, keypad, false)))
            mask |= 1 << modifiers;
    return mask;
}

void defineKey(const char *key, int number)
{
    pageDefineKey(key, number, preventMask(number, false), preventMask(number, true));
}

void defineKeys()
{
    for (const WebKey &key : EXTENDED_KEYS)
        defineKey(key.key, key.scanCode);
    for (const WebKey &key : WEB_CONTROL_KEYS)
        defineKey(key.key, CONTROL_KEY_BASE + key.scanCode);
    for (char letter = 'a'; letter <= 'z'; ++letter) {
        const char name[] = {letter, 0};
        defineKey(name, LETTER_KEY_BASE + letter);
    }
}

KeyText keyOfEvent(int event)
{
    if ((event & EVENT_KEY) != 0)
        return keyOfPress(event & EVENT_KEY_NUMBER,
                          static_cast<unsigned>(event >> EVENT_KEY_MODIFIER_SHIFT) & COMBINATIONS,
                          (event & EVENT_KEY_KEYPAD) != 0, (event & EVENT_KEY_NUM_LOCK) != 0);
    return KeyText{};
}

[[noreturn]] void stop()
{
    for (;;)
        pageStop();
}

} // namespace

void showScreen()
{
    // Shown once nothing waits, however long a burst of keys: no frame pacing.
    if (!presenter.due(*surface, 0, false))
        return;
    const PresentPlan plan = presenter.plan(*surface, SCREEN_WIDTH, SCREEN_HEIGHT, 0);
    const DisplayColours colours = displayColours(surface->palette(), {0, 8, 16, 0, 0, 0, 0xFF000000u});
    int areas[4 * (sizeof plan.areas / sizeof plan.areas[0])];
    for (int i = 0; i < plan.areaCount; ++i) {
        const PresentArea &area = plan.areas[i];
        convertArea(*surface, colours, area, 1, reinterpret_cast<std::uint8_t *>(frame), SCREEN_WIDTH * 4, 4);
        areas[4 * i] = area.target.x;
        areas[4 * i + 1] = area.target.y;
        areas[4 * i + 2] = area.target.width;
        areas[4 * i + 3] = area.target.height;
    }
    pagePresent(frame, areas, plan.areaCount);
    speakScreen();
}

void setScreenMode(int mode)
{
    setSurfaceMode(mode);
}

// The characters of the text the page handed over last, by the rule of a paste that
// every home follows.
void takeText()
{
    PasteInParts paste(typedText);
    char part[256];
    for (std::size_t length; !paste.full() && (length = pageTextPart(part, sizeof part)) > 0;)
        paste.add(std::string_view(part, length));
    pageTextDone();
}

KeyText pollKey()
{
    if (!typedText.empty())
        return typedText.pop();
    int event = pageTakeEvent();
    if (event == EVENT_NONE) {
        // Nothing waits: show what changed, then sleep until the next event. A burst of
        // keys is shown once, when it has been taken in.
        showScreen();
        event = pageWaitForEvent();
    }
    if (event == EVENT_PICTURE_LOST) {
        presenter.pictureLost();
        return KeyText{};
    }
    if (event == EVENT_TEXT) {
        takeText();
        return typedText.pop();
    }
    return keyOfEvent(event);
}

// Nothing in a page asks the program to end but End: a page that goes away takes the
// program with it, and a storage write cannot finish while it unloads, so there is no
// last save to make. What was saved is stored already.
bool lineEntryInterrupted()
{
    return false;
}

[[noreturn]] void terminateProgram()
{
    showScreen();
    pageEnded();
    stop();
}

void showPicture()
{
    showScreen();
}

void hostNote(const char *message)
{
    // The page's console: a person who looks for it finds it there.
    std::fprintf(stderr, "%s\n", message);
}

[[noreturn]] void hostServiceFailed(const char *message)
{
    if (importRunning()) {
        importFailed(message);
        stop();
    }
    setSurfaceMode(TEXT_MODE);
    showScreen();
    pageFailed(message);
    stop();
}

int main()
{
    clearStatusRow();
    surface = &attachSurface(noteCall);
    if (runPageImport())
        stop();
    pageDefineEvents(EVENT_KEY, EVENT_KEY_MODIFIER_SHIFT, EVENT_KEY_KEYPAD, EVENT_KEY_NUM_LOCK,
                     MODIFIER_SHIFT, MODIFIER_CTRL, MODIFIER_ALT, EVENT_PICTURE_LOST, EVENT_TEXT);
    defineKeys();
    runEditor();
}
