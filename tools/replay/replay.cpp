// The game's end-to-end harness: runs the real WinMain on the headless
// backend, in the current folder, fed by a script, and prints what happens
// as UTF-8 lines. The script and output formats are in docs/replay.md.
#include <charconv>
#include <cstdio>
#include <deque>
#include <fstream>
#include <iostream>
#include <sstream>
#include <string>
#include <vector>

#include "archive/archive.h"
#include "game/entry.h"
#include "game/frame.h"
#include "game/mapscreen.h"
#include "game/world.h"
#include "platform/headless/headless.h"
#include "platform/platform.h"
#include "tools/replay/invariants.h"

namespace {

// ---------------------------------------------------------------------------
// Script.

struct Command {
    // kind decides how a and b are read: a position for Mouse, a button bit for Down, Up and Tap,
    // a key and its state (0 up, 1 down, 2 tap) for Key, notches for Wheel, a dialog result for
    // Answer, and a count for Frames. The other kinds use neither.
    enum Kind { Mouse, Down, Up, Tap, Key, Wheel, Answer, Frames, Dump, Screen, Close } kind;
    int a = 0, b = 0;
};

// The values the message box hook returns, which are the platform's standard dialog results.
constexpr int answerYes = IDYES, answerNo = IDNO, answerOk = IDOK;
// Used when --check finds a broken invariant, kept apart from 2, which marks a bad command line or
// script.
constexpr int invariantExitCode = 3;

// Accepts only a whole decimal int: "12" parses, while "12x" and out-of-range values fail.
bool parseInt(const std::string& word, int& value) {
    auto [end, error] = std::from_chars(word.data(), word.data() + word.size(), value);
    return error == std::errc() && end == word.data() + word.size();
}

// Bits combine into the driver's held-button mask, and 0 marks an unknown name.
int buttonBit(const std::string& word) {
    if (word == "left") return 1;
    if (word == "right") return 2;
    if (word == "middle") return 4;
    return 0;
}

// One line into a command; false with a reason for a line it can't read.
bool parseLine(const std::string& line, Command& command, bool& empty, std::string& error) {
    // Words split at whitespace, and a word starting with '#' ends the line. "mouse 1 2 #x" is
    // therefore a mouse command, and "# note" is an empty line.
    std::istringstream in(line);
    std::vector<std::string> words;
    for (std::string w; in >> w;) {
        if (w[0] == '#') break;
        words.push_back(w);
    }
    empty = words.empty();
    if (empty) return true;
    const std::string& verb = words[0];
    // The count includes the verb: expect(3) means the verb plus two arguments, and the message
    // reports 2.
    auto expect = [&](size_t count) {
        if (words.size() == count) return true;
        error = "'" + verb + "' takes " + std::to_string(count - 1) + " argument(s)";
        return false;
    };
    if (verb == "mouse") {
        command.kind = Command::Mouse;
        if (!expect(3)) return false;
        // The comma expression sets the reason and returns false in one statement.
        if (!parseInt(words[1], command.a) || !parseInt(words[2], command.b)) return error = "bad position", false;
    } else if (verb == "down" || verb == "up" || verb == "tap") {
        command.kind = verb == "down" ? Command::Down : verb == "up" ? Command::Up : Command::Tap;
        if (!expect(2)) return false;
        command.a = buttonBit(words[1]);
        if (command.a == 0) return error = "unknown button '" + words[1] + "'", false;
    } else if (verb == "key") {
        command.kind = Command::Key;
        if (!expect(3)) return false;
        if (words[1] == "space") command.a = keySpace;
        else if (words[1] == "escape") command.a = keyEscape;
        else return error = "unknown key '" + words[1] + "'", false;
        if (words[2] == "down") command.b = 1;
        else if (words[2] == "up") command.b = 0;
        else if (words[2] == "tap") command.b = 2;
        else return error = "key state must be down, up or tap", false;
    } else if (verb == "wheel") {
        command.kind = Command::Wheel;
        if (!expect(2)) return false;
        if (!parseInt(words[1], command.a)) return error = "bad notch count", false;
    } else if (verb == "answer") {
        command.kind = Command::Answer;
        if (!expect(2)) return false;
        if (words[1] == "yes") command.a = answerYes;
        else if (words[1] == "no") command.a = answerNo;
        else if (words[1] == "ok") command.a = answerOk;
        else return error = "answer must be yes, no or ok", false;
    } else if (verb == "frames") {
        command.kind = Command::Frames;
        if (!expect(2)) return false;
        // Counts below 1 are refused; the driver takes a framesLeft of 0 to mean that no frames
        // are pending.
        if (!parseInt(words[1], command.a) || command.a < 1) return error = "frame count must be 1 or more", false;
    } else if (verb == "dump" || verb == "screen" || verb == "close") {
        command.kind = verb == "dump" ? Command::Dump : verb == "screen" ? Command::Screen : Command::Close;
        if (!expect(1)) return false;
    } else {
        return error = "unknown command '" + verb + "'", false;
    }
    return true;
}

// The script's lines, read as the run needs them: standard input may come
// from a program that drives the game, reading each dump before it writes
// its next commands. A line that can't be read ends the run with code 2.
struct ScriptReader {
    // Points to std::cin or to the file owned by main, which must outlive the reader.
    std::istream* in = nullptr;
    std::string name;
    int number = 0;

    // Skips blank and comment-only lines while still counting them for error positions, and
    // returns false only at the end of input.
    bool next(Command& command) {
        std::string text;
        while (std::getline(*in, text)) {
            ++number;
            bool empty = false;
            std::string error;
            if (!parseLine(text, command, empty, error)) {
                // Flushes the output written so far, so that it comes out ahead of the error
                // message.
                std::fflush(stdout);
                std::cerr << "replay: " << name << ":" << number << ": " << error << "\n";
                // Ends the process at once, even from inside a frame of the running game.
                std::exit(2);
            }
            if (!empty) return true;
        }
        return false;
    }
};

// ---------------------------------------------------------------------------
// Output.

void appendUtf8(std::string& s, uint32_t codePoint) {
    // Example: U+00E9 takes the second branch and becomes 0xC0|0x03 = 0xC3, then 0x80|0x29 = 0xA9.
    if (codePoint < 0x80) {
        s += static_cast<char>(codePoint);
    } else if (codePoint < 0x800) {
        s += static_cast<char>(0xC0 | (codePoint >> 6));
        s += static_cast<char>(0x80 | (codePoint & 0x3F));
    } else if (codePoint < 0x10000) {
        s += static_cast<char>(0xE0 | (codePoint >> 12));
        s += static_cast<char>(0x80 | ((codePoint >> 6) & 0x3F));
        s += static_cast<char>(0x80 | (codePoint & 0x3F));
    } else {
        // Only a surrogate pair reaches this branch, so the code point is at most U+10FFFF.
        s += static_cast<char>(0xF0 | (codePoint >> 18));
        s += static_cast<char>(0x80 | ((codePoint >> 12) & 0x3F));
        s += static_cast<char>(0x80 | ((codePoint >> 6) & 0x3F));
        s += static_cast<char>(0x80 | (codePoint & 0x3F));
    }
}

std::string utf8(const char16_t* text) {
    std::string s;
    if (!text) return s;
    for (size_t i = 0; text[i] != 0; ++i) {
        uint32_t unit = text[i];
        // A high surrogate followed by a low one is combined: D83D DE00 gives 0x10000 + (0x3D <<
        // 10) + 0x200 = 0x1F600. The read of text[i + 1] is at worst the terminator.
        if (unit >= 0xD800 && unit < 0xDC00 && text[i + 1] >= 0xDC00 && text[i + 1] < 0xE000) {
            unit = 0x10000 + ((unit - 0xD800) << 10) + (text[i + 1] - 0xDC00);
            ++i;
        } else if (unit >= 0xD800 && unit < 0xE000) {
            unit = 0xFFFD;  // a lone surrogate
        }
        appendUtf8(s, unit);
    }
    return s;
}

// Dumps and screens are flushed at once, so that a program reading standard output sees them
// before it writes its next commands.
void line(const std::string& text) {
    std::fwrite(text.data(), 1, text.size(), stdout);
    std::fputc('\n', stdout);
    if (text.compare(0, 5, "dump ") == 0 || text.compare(0, 7, "screen ") == 0) std::fflush(stdout);
}

// A small JSON writer: one object or array at a time, commas handled.
struct Json {
    std::string s;
    // True right after an opening bracket or a key, when the next value takes no comma.
    bool first = true;

    void comma() {
        if (!first) s += ',';
        first = false;
    }
    void key(const char* name) {
        comma();
        quoted(name);
        s += ':';
        first = true;  // the value that follows takes no comma
    }
    void string(const std::string& text) {
        comma();
        quoted(text);
    }
    void quoted(const std::string& text) {
        s += '"';
        for (unsigned char c : text) {
            if (c == '"' || c == '\\') {
                s += '\\';
                s += static_cast<char>(c);
            } else if (c < 0x20) {
                char escaped[8];
                std::snprintf(escaped, sizeof escaped, "\\u%04x", c);
                s += escaped;
            } else {
                s += static_cast<char>(c);
            }
        }
        s += '"';
    }
    void number(long long value) {
        comma();
        s += std::to_string(value);
    }
    void number(double value) {
        comma();
        char buffer[32];
        // to_chars without a format gives the shortest form that reads back as the same double.
        auto [end, error] = std::to_chars(buffer, buffer + sizeof buffer, value);
        s.append(buffer, end);
    }
    void boolean(bool value) {
        comma();
        s += value ? "true" : "false";
    }
    void null() {
        comma();
        s += "null";
    }
    void open(char bracket) {
        comma();
        s += bracket;
        first = true;
    }
    void close(char bracket) {
        s += bracket;
        // A sibling that follows the closed value gets its comma.
        first = false;
    }

    // The comma operator only sequences the two calls: the key, then its value.
    void field(const char* name, long long value) { key(name), number(value); }
    // An int32_t argument would be ambiguous among the long long, double and bool overloads, so it
    // is widened here explicitly.
    void field(const char* name, int32_t value) { key(name), number(static_cast<long long>(value)); }
    void field(const char* name, double value) { key(name), number(value); }
    void field(const char* name, bool value) { key(name), boolean(value); }
    void field(const char* name, const char16_t* text) { key(name), string(utf8(text)); }
    template <typename T>
    void array(const char* name, const T* values, int count) {
        key(name);
        open('[');
        for (int i = 0; i < count; ++i) {
            if constexpr (std::is_same_v<T, bool>) boolean(values[i]);
            else number(static_cast<long long>(values[i]));
        }
        close(']');
    }
};

void dumpCountry(Json& j, const Country& c) {
    j.open('{');
    j.field("name", c.name);
    j.field("alive", c.alive);
    // Only the first provinceCount entries of the list are written.
    j.array("provinces", c.provinces, c.provinceCount);
    j.field("provinceCount", c.provinceCount);
    j.field("wealth", c.wealth);
    j.field("soldiers", c.soldiers);
    j.field("morale", c.morale);
    j.field("hasAlly", c.hasAlly);
    j.field("ally", c.ally);
    j.array("allied", c.allied, countryCount);
    j.array("atWar", c.atWar, countryCount);
    j.array("truceYears", c.truceYears, countryCount);
    j.close('}');
}

void dumpBattle(Json& j, const Battle& b) {
    j.open('{');
    j.field("attacker", b.attacker);
    j.field("attackerHasAlly", b.attackerHasAlly);
    j.field("attackerAlly", b.attackerAlly);
    j.field("attackerSoldiers", b.attackerSoldiers);
    j.field("attackerAllySoldiers", b.attackerAllySoldiers);
    j.field("attackerMorale", b.attackerMorale);
    j.field("attackerAllyMorale", b.attackerAllyMorale);
    j.field("defender", b.defender);
    j.field("defenderHasAlly", b.defenderHasAlly);
    j.field("defenderAlly", b.defenderAlly);
    j.field("province", b.province);
    j.field("defenderSoldiers", b.defenderSoldiers);
    j.field("defenderAllySoldiers", b.defenderAllySoldiers);
    j.field("defenderMorale", b.defenderMorale);
    j.field("defenderAllyMorale", b.defenderAllyMorale);
    j.field("outcome", b.outcome);
    j.close('}');
}

// Session fields appear only while a game runs, and the world lists only once countries, provinces
// and battle all exist. A dump taken before a game is therefore still valid JSON.
void dump() {
    Json j;
    j.open('{');
    const GameSession* game = runningGame;
    if (game) {
        j.field("year", game->year);
        j.field("month", game->month);
        j.field("player", static_cast<int32_t>(game->player));
    }
    j.field("dialogState", dialogState);
    j.field("paused", paused);
    j.field("speedLevel", speedLevel);
    j.field("frameCount", frameCount);
    if (game) j.field("selectedProvince", game->selectedProvince);
    if (countries && provinces && battle) {
        j.key("countries");
        j.open('[');
        for (int i = 0; i < countryCount; ++i) dumpCountry(j, countries[i]);
        j.close(']');
        j.key("provinces");
        j.open('[');
        for (int i = 0; i < provinceCount; ++i) {
            j.open('{');
            j.field("name", provinces[i].name);
            j.field("owner", provinces[i].owner);
            j.field("wealth", provinces[i].wealth);
            j.close('}');
        }
        j.close(']');
        j.key("log");
        j.open('[');
        // All logLineCount slots are written, not just the logCount in use.
        for (int i = 0; i < logLineCount; ++i) j.string(utf8(logLines[i]));
        j.close(']');
        j.key("battle");
        dumpBattle(j, *battle);
    }
    j.close('}');
    line("dump " + j.s);
}

void screen() {
    Json j;
    j.open('[');
    // The draw calls of the last frame, in the order they were made.
    for (const headless::DrawCall& call : headless::lastFrame()) {
        j.open('{');
        if (call.kind == headless::DrawCall::Picture) {
            j.key("picture");
            // A picture with an empty file name is written as null.
            if (call.file.empty()) j.null();
            else j.string(call.file);
            j.field("x", static_cast<int32_t>(call.x));
            j.field("y", static_cast<int32_t>(call.y));
            j.field("keyed", call.keyed);
        } else {
            j.key("text");
            j.string(call.text);
            j.field("x", static_cast<int32_t>(call.x));
            j.field("y", static_cast<int32_t>(call.y));
            j.key("rgb");
            j.open('[');
            j.number(static_cast<long long>(call.red));
            j.number(static_cast<long long>(call.green));
            j.number(static_cast<long long>(call.blue));
            j.close(']');
            j.field("size", static_cast<int32_t>(call.size));
        }
        j.close('}');
    }
    j.close(']');
    line("screen " + j.s);
}

// ---------------------------------------------------------------------------
// The driver: at each pumpMessages it either lets one more frame pass with
// the input as it stands, or runs the script up to its next 'frames'.

struct Driver {
    ScriptReader script;
    // Frames still to pass before the script is read again; 0 means the script is read at this
    // pump.
    int framesLeft = 0;
    // Buttons held by 'down', so that 'up' and 'tap' clear only their own bits.
    int buttons = 0;
    // Answers queued by 'answer' for the next message boxes, used first in, first out.
    std::deque<int> answers;
    // With --check: the world's invariants are tested at every frame, and
    // the first one broken ends the run.
    bool checkInvariants = false;
    // Once set, onPump does nothing more while the closed window winds the game down.
    bool invariantBroken = false;

    void onPump() {
        if (invariantBroken) return;
        if (checkInvariants) {
            std::string broken = findBrokenInvariant();
            if (!broken.empty()) {
                line("invariant broken: " + broken);
                invariantBroken = true;
                headless::closeWindow();
                return;
            }
        }
        // 'frames 3' sets 3. The next pumps count it down to 2 and 1 and return; the third reaches
        // 0 and reads on.
        if (framesLeft > 0) {
            --framesLeft;
            if (framesLeft > 0) return;
        }
        Command c{};
        while (script.next(c)) {
            switch (c.kind) {
            case Command::Mouse: headless::setCursor(c.a, c.b); break;
            // A 'down' holds its bit in the mask until an 'up' clears it.
            case Command::Down: headless::setButtons(buttons |= c.a); break;
            case Command::Up: headless::setButtons(buttons &= ~c.a); break;
            case Command::Tap:
                headless::tapButtons(c.a);
                // The tapped bits are dropped from the held mask.
                buttons &= ~c.a;
                break;
            case Command::Key:
                if (c.b == 2) headless::tapKey(c.a);
                else headless::setKey(c.a, c.b != 0);
                break;
            case Command::Wheel: headless::addWheel(c.a); break;
            case Command::Answer: answers.push_back(c.a); break;
            case Command::Dump: dump(); break;
            case Command::Screen: screen(); break;
            case Command::Close: headless::closeWindow(); break;
            // Returning here leaves the rest of the script for later pumps.
            case Command::Frames: framesLeft = c.a; return;
            }
        }
        // The script has ended: the window is closed.
        headless::closeWindow();
    }

    // Without a queued answer, a yes/no box gets "no" and any other box gets "ok". A queued answer
    // is used whatever the box type, and each box is printed with its reply.
    int onMessageBox(const std::string& text, const std::string& caption, unsigned flags) {
        bool question = (flags & MB_YESNO) != 0;
        int answer = question ? answerNo : answerOk;
        if (!answers.empty()) {
            answer = answers.front();
            answers.pop_front();
        }
        const char* word = answer == answerYes ? "yes" : answer == answerNo ? "no" : "ok";
        line("box " + caption + " " + text + " -> " + word);
        return answer;
    }
};

// A single global, so the captureless hooks set in main can reach it.
Driver driver;

}  // namespace

int main(int argc, char** argv) {
    // --check is recognised only as the first argument, followed by exactly one script name.
    if (argc == 3 && std::string(argv[1]) == "--check") {
        driver.checkInvariants = true;
        // Shifts the arguments so that the rest matches the plain form.
        --argc, ++argv;
    }
    if (argc != 2) {
        std::cerr << "usage: replay [--check] SCRIPT   (- reads the script from standard input)\n";
        return 2;
    }
    std::string name = argv[1];
    // Declared here so the file outlives WinMain while the script reader points to it.
    std::ifstream file;
    if (name == "-") {
        driver.script.in = &std::cin;
        driver.script.name = "<stdin>";
    } else {
        file.open(name);
        if (!file) {
            std::cerr << "replay: can't open " << name << "\n";
            return 2;
        }
        driver.script.in = &file;
        driver.script.name = name;
    }

    // As in the game: every file comes through the archive reader.
    setFileLayer(installArchiveFileLayer, uninstallArchiveFileLayer);
    headless::reset();
    // Every pumpMessages of the game now runs the driver, which feeds the script and the invariant
    // checks.
    headless::setPumpHook([] { driver.onPump(); });
    headless::setMessageBoxHook([](const std::string& text, const std::string& caption, unsigned flags) {
        return driver.onMessageBox(text, caption, flags);
    });
    headless::setSoundHook([](const std::string& file) { line("sound " + file); });
    headless::setMusicHook([](const std::string& file) { line("music " + file); });
    // Each log line is printed as it is appended, as well as appearing in dumps.
    appendLogObserver = [](const char16_t* text) { line("log " + utf8(text)); };

    int code = WinMain(nullptr, nullptr, nullptr, 0);
    line("exit " + std::to_string(code));
    std::fflush(stdout);
    // A broken invariant overrides the game's code, although the exit line above still shows the
    // game's own code.
    return driver.invariantBroken ? invariantExitCode : code;
}
