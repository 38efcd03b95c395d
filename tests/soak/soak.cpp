// The soak: whole games through the replay runner, driven by scripts that a
// seeded generator draws (clicks anywhere and on every button and marker,
// the right and middle buttons, Space, Escape, the wheel, message-box
// answers, the window closed at random points). Every run must end with
// exit code 0 and with the world's invariants holding after every frame
// (the runner's --check); a run that fails keeps its script for replaying.
//
//   soak --replay PATH --seed S --runs N [--jobs J] [--keep DIR] [--print I]
//
// Run S*1000003+I for I = 0..N-1 is the same script on every machine.
// --print I writes that script to standard output and runs nothing.
#include <sys/wait.h>

#include <algorithm>
#include <atomic>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace fs = std::filesystem;

namespace {

// splitmix64: small, and the same sequence everywhere (the standard
// library's distributions are not).
struct Random {
    uint64_t state;
    uint64_t next() {
        uint64_t z = (state += 0x9E3779B97F4A7C15ull);
        z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ull;
        z = (z ^ (z >> 27)) * 0x94D049BB133111EBull;
        return z ^ (z >> 31);
    }
    int below(int n) { return static_cast<int>(next() % static_cast<uint64_t>(n)); }
    int between(int low, int high) { return low + below(high - low + 1); }
    bool percent(int p) { return below(100) < p; }
};

// The top-left corners of the sixteen province markers (32 x 32).
constexpr int markers[16][2] = {
    {163, 163}, {157, 238}, {110, 325}, {240, 149}, {226, 334}, {307, 61},  {309, 128}, {275, 195},
    {350, 192}, {317, 248}, {340, 345}, {400, 50},  {425, 135}, {400, 221}, {513, 135}, {470, 320},
};
// The rows of the buttons, each a band tested on y alone: the title's start
// and quit, war, alliance, yes, no, and the two demands after a won battle.
constexpr int bands[] = {190, 450, 470, 410, 430, 150, 170, 210};
constexpr int bandCount = sizeof bands / sizeof bands[0];

struct Script {
    std::string text;
    void add(const std::string& s) { text += s + "\n"; }
    void frames(int n) { add("frames " + std::to_string(n)); }
};

void press(Script& s, Random& r, const std::string& down, const std::string& up) {
    s.add(down);
    s.frames(r.percent(80) ? r.between(1, 3) : r.between(30, 40));
    s.add(up);
}

void clickAt(Script& s, Random& r, int x, int y) {
    s.add("mouse " + std::to_string(x) + " " + std::to_string(y));
    press(s, r, "down left", "up left");
}

void clickMarker(Script& s, Random& r) {
    const int* m = markers[r.below(16)];
    clickAt(s, r, m[0] + r.between(1, 31), m[1] + r.between(1, 31));
}

void clickBand(Script& s, Random& r, int band) { clickAt(s, r, r.below(640), bands[band] + r.between(-8, 8)); }

void clickSomewhere(Script& s, Random& r) {
    int what = r.below(100);
    if (what < 40) {
        clickMarker(s, r);
    } else if (what < 80) {
        // The quit band (last) is rare, so that most runs go on playing.
        clickBand(s, r, r.percent(3) ? bandCount - 1 : r.below(bandCount - 1));
    } else {
        clickAt(s, r, r.below(640), r.below(480));
    }
}

// A command as a player gives it: a province, then war or alliance, then
// yes or no, then one of the two demands that follow a won battle; with
// short waits between, so that the game may run on meanwhile.
void giveCommand(Script& s, Random& r) {
    constexpr int war = 3, alliance = 4, yes = 1, no = 2, land = 5, allianceBreak = 6;
    clickMarker(s, r);
    s.frames(r.between(1, 40));
    clickBand(s, r, r.percent(70) ? war : alliance);
    s.frames(r.between(1, 20));
    clickBand(s, r, r.percent(80) ? yes : no);
    s.frames(r.between(1, 20));
    clickBand(s, r, r.percent(60) ? land : allianceBreak);
}

// How often each kind of input comes, in parts of the sum.
enum Input { Click, Command, Right, Space, Middle, Escape, Wheel, Answer, Wait, inputKinds };
struct Temper {
    int weights[inputKinds];
    int speedUpPercent;   // of wheel turns away from the user
    int yesPercent;       // of answers
    int longWaitPercent;  // of waits after an input
    int longestWait;      // frames
};
// Busy runs press everything often and give up now and then; patient runs
// mostly let the game run fast, so that games also end on their own (most
// often with the player's fall: a player who does nothing is overrun).
constexpr Temper busy{{40, 10, 8, 8, 4, 5, 10, 10, 15}, 50, 35, 8, 2000};
constexpr Temper patient{{30, 5, 3, 3, 1, 1, 15, 5, 42}, 90, 5, 40, 3000};

int pick(Random& r, const int (&weights)[inputKinds]) {
    int sum = 0;
    for (int w : weights) sum += w;
    int at = r.below(sum);
    for (int kind = 0; kind < inputKinds; ++kind) {
        if (at < weights[kind]) return kind;
        at -= weights[kind];
    }
    return Wait;
}

// One run: a few dozen to a few hundred inputs, each followed by a wait.
std::string generate(uint64_t seed) {
    Random r{seed};
    Script s;
    const Temper& t = r.percent(30) ? patient : busy;
    const int inputs = r.between(20, 200);
    const int closeAt = r.percent(40) ? r.below(inputs) : -1;
    for (int i = 0; i < inputs; ++i) {
        if (i == closeAt) {
            s.add("close");
            s.frames(1);
            break;
        }
        switch (pick(r, t.weights)) {
            case Click:
                clickSomewhere(s, r);
                break;
            case Command:
                giveCommand(s, r);
                break;
            case Right:
                press(s, r, "down right", "up right");
                break;
            case Space:
                press(s, r, "key space down", "key space up");
                break;
            case Middle:
                press(s, r, "down middle", "up middle");
                break;
            case Escape:
                press(s, r, "key escape down", "key escape up");
                break;
            case Wheel: {
                int notches = r.between(1, 3);
                s.add("wheel " + std::to_string(r.percent(t.speedUpPercent) ? notches : -notches));
                break;
            }
            case Answer:
                s.add(r.percent(t.yesPercent) ? "answer yes" : r.percent(50) ? "answer no" : "answer ok");
                break;
            default:
                break;
        }
        const bool longWait = r.percent(t.longWaitPercent);
        s.frames(longWait ? r.between(200, t.longestWait) : r.between(1, 60));
    }
    return s.text;
}

uint64_t runSeed(uint64_t seed, int index) { return seed * 1000003ull + static_cast<uint64_t>(index); }

struct Tally {
    int runs = 0, failures = 0;
    int fallen = 0, emperor = 0, lastYear = 0, gaveUp = 0;
};

bool contains(const std::string& text, const char* part) { return text.find(part) != std::string::npos; }

// The runner's last line tells how the program ended.
bool endedWithZero(const std::string& output) {
    const std::string last = "exit 0\n";
    return output == last || (output.size() > last.size() && output.ends_with("\n" + last));
}

// Runs one script; the output and the exit status come back.
int runReplay(const std::string& replay, const fs::path& script, std::string& output) {
    std::string command = "timeout 300 '" + replay + "' --check '" + script.string() + "' 2>&1";
    FILE* pipe = popen(command.c_str(), "r");
    if (!pipe) return -1;
    char buffer[4096];
    size_t got;
    while ((got = std::fread(buffer, 1, sizeof buffer, pipe)) > 0) output.append(buffer, got);
    int status = pclose(pipe);
    return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
}

int countLines(const std::string& output, const char* start) {
    int n = 0;
    for (size_t at = output.find(start); at != std::string::npos; at = output.find(start, at + 1)) {
        if (at == 0 || output[at - 1] == '\n') ++n;
    }
    return n;
}

}  // namespace

int main(int argc, char** argv) {
    std::string replay;
    uint64_t seed = 1;
    int runs = 0, jobs = 1, print = -1;
    fs::path keep = fs::temp_directory_path() / "soak-failures";
    for (int i = 1; i + 1 < argc; i += 2) {
        std::string option = argv[i], value = argv[i + 1];
        if (option == "--replay")
            replay = value;
        else if (option == "--seed")
            seed = std::stoull(value);
        else if (option == "--runs")
            runs = std::stoi(value);
        else if (option == "--jobs")
            jobs = std::max(1, std::stoi(value));
        else if (option == "--keep")
            keep = value;
        else if (option == "--print")
            print = std::stoi(value);
        else
            return std::cerr << "soak: unknown option " << option << "\n", 2;
    }
    if (print >= 0) {
        std::cout << generate(runSeed(seed, print));
        return 0;
    }
    if (replay.empty() || runs <= 0) {
        std::cerr << "usage: soak --replay PATH --seed S --runs N [--jobs J] [--keep DIR] [--print I]\n";
        return 2;
    }
    fs::create_directories(keep);

    Tally tally;
    std::mutex lock;
    std::atomic<int> next{0};
    auto worker = [&] {
        for (int index; (index = next++) < runs;) {
            const std::string script = generate(runSeed(seed, index));
            const std::string name = "seed-" + std::to_string(seed) + "-run-" + std::to_string(index) + ".replay";
            const fs::path path = keep / name;
            std::ofstream(path) << script;
            std::string output;
            int code = runReplay(replay, path, output);
            const bool ok = code == 0 && endedWithZero(output) && !contains(output, "invariant broken");
            std::lock_guard<std::mutex> guard(lock);
            ++tally.runs;
            tally.fallen += countLines(output, "box 報告 あなたの国は滅亡しました。");
            tally.emperor += countLines(output, "box 報告 あなたは皇帝になりました。");
            tally.lastYear += countLines(output, "box 報告 中国の統一はなりませんでした。");
            tally.gaveUp += countLines(output, "box システム タイトル画面に戻りますか？ -> yes");
            if (ok) {
                fs::remove(path);
                continue;
            }
            ++tally.failures;
            std::ofstream(keep / (name + ".out")) << output;
            std::cout << "FAILED (exit " << code << "): " << path.string() << "\n";
            // The last lines say what went wrong: the broken invariant, the
            // sanitizer's report or the missing exit line.
            size_t from = output.size() > 2000 ? output.size() - 2000 : 0;
            std::cout << output.substr(from) << "\n";
        }
    };
    std::vector<std::thread> threads;
    for (int j = 0; j < jobs; ++j) threads.emplace_back(worker);
    for (std::thread& t : threads) t.join();

    std::cout << "soak seed " << seed << ": " << tally.runs << " runs, " << tally.failures
              << " failed; games ended: " << tally.fallen << " fallen, " << tally.emperor << " emperor, "
              << tally.lastYear << " year 221, " << tally.gaveUp << " given up\n";
    return tally.failures == 0 ? 0 : 1;
}
