// The game's cost on the headless backend, where drawing is only recorded
// and time is virtual, so that what is measured is the game's own work:
//   - one main-loop frame of a running game: the computer players at war
//     (the player, 楚, lets them), the click handlers, the elimination check
//     and every drawing call of the map screen, from one message pump to the
//     next;
//   - one whole game: start-up with every picture and sound loaded, the
//     title, the choice of 楚, the game played at top speed until 楚 falls,
//     and the quit on the next title screen.
// Run from anywhere: the game's folder (its data) is found by the build.
#include <benchmark/benchmark.h>
#include <unistd.h>

#include <chrono>
#include <functional>
#include <string>

#include "archive/archive.h"
#include "game/entry.h"
#include "game/frame.h"
#include "game/world.h"
#include "platform/headless/headless.h"
#include "platform/platform.h"

namespace {

using Clock = std::chrono::steady_clock;

enum class Screen { Unknown, Title, Selection, Game };

// What the last presented frame showed.
Screen screenShown() {
    for (const headless::DrawCall& call : headless::lastFrame()) {
        if (call.kind == headless::DrawCall::Picture && call.file.find("title.png") != std::string::npos)
            return Screen::Title;
        if (call.kind == headless::DrawCall::Text && call.text == "国を選んでください。") return Screen::Selection;
        if (call.kind == headless::DrawCall::Text && call.text.rfind("紀元前", 0) == 0) return Screen::Game;
    }
    return Screen::Unknown;
}

// Plays as a person who starts a game, picks 楚 and then only unpauses, turns
// the speed up and closes the battle reports. Called at every message pump.
struct Player {
    int gamesToPlay = 1;  // 0: play on until told to stop
    int gamesStarted = 0;
    bool holding = false;
    bool stop = false;

    // A press lasts one frame: the screens act on the release.
    void press(int x, int y, int buttons) {
        headless::setCursor(x, y);
        headless::setButtons(buttons);
        holding = true;
    }

    void onPump() {
        if (holding) {
            headless::setButtons(0);
            holding = false;
            return;
        }
        switch (screenShown()) {
            case Screen::Title:
                if (stop || (gamesToPlay > 0 && gamesStarted == gamesToPlay)) {
                    press(300, 210, 1);  // 終　了
                } else {
                    press(300, 190, 1);  // 開　始
                }
                break;
            case Screen::Selection:
                ++gamesStarted;
                press(242, 350, 1);  // 上庸, a province of 楚
                break;
            case Screen::Game:
                if (stop) {
                    headless::closeWindow();
                } else if (speedLevel < 3) {
                    headless::addWheel(1);
                } else if (paused && dialogState != Report && frameCount > clickDelayFrames) {
                    press(630, 10, 2);
                } else if (dialogState == Report && frameCount > clickDelayFrames) {
                    press(630, 10, 1);  // off every marker and button
                }
                break;
            case Screen::Unknown:
                break;
        }
    }
};

Player player;

// A fresh process as far as the game can tell: the world's blocks are made
// before each entry, as static initialisation makes them for the program.
int runGame(std::function<void()> onPump) {
    if (!provinces) {
        allocateProvinces();
        allocateCountries();
        allocateBattle();
    }
    headless::reset();
    headless::setPumpHook(std::move(onPump));
    return WinMain(nullptr, nullptr, nullptr, 0);
}

void MainLoopFrame(benchmark::State& state) {
    player = Player{};
    player.gamesToPlay = 0;
    Clock::time_point last{};
    bool timing = false;
    double seconds = 0;
    long long frames = 0;
    auto measure = [&] {
        const Clock::time_point now = Clock::now();
        const bool inGame = screenShown() == Screen::Game && !player.stop;
        if (inGame && timing) {
            const double frame = std::chrono::duration<double>(now - last).count();
            state.SetIterationTime(frame);
            seconds += frame;
            ++frames;
        }
        if (inGame && !state.KeepRunning()) player.stop = true;
        timing = inGame;
        player.onPump();
        last = Clock::now();
    };
    runGame(measure);
    state.counters["games"] = player.gamesStarted;
    // The frame's work beside the 16 ms that a frame lasts at least.
    if (frames > 0) state.counters["budget%"] = 100.0 * seconds / frames / 0.016;
}
BENCHMARK(MainLoopFrame)->UseManualTime()->Unit(benchmark::kMicrosecond);

void WholeGame(benchmark::State& state) {
    int frames = 0;
    for (auto _ : state) {
        player = Player{};
        runGame([] { player.onPump(); });
        frames += headless::pumpCount();
    }
    state.counters["frames"] = benchmark::Counter(frames, benchmark::Counter::kAvgIterations);
}
BENCHMARK(WholeGame)->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv) {
    if (chdir(GAME_ROOT) != 0) return 2;
    // As the game runs: its files come through the archive reader.
    setFileLayer(installArchiveFileLayer, uninstallArchiveFileLayer);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
