// The randomised operator play, to run before a release: random sequences of operator actions at
// random moments of Auto Program runs, each run checked as the fixed cases of the suite are.
//
//   tarvek-operator-soak [--seed N] [--actions N]
//
// Prints the seed first (a failure is replayed with the same seed), one line per broken
// invariant, and a summary; exit status 0 when nothing was broken.
#include <QApplication>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <random>
#include <string>

#include "tests/app/window/operator_play.h"

namespace {

int Usage() {
  std::fprintf(stderr, "usage: tarvek-operator-soak [--seed N] [--actions N]\n");
  return 2;
}

}  // namespace

int main(int argc, char** argv) {
  if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
  // The offscreen platform's note on every window shown would bury the play's own lines.
  qInstallMessageHandler([](QtMsgType type, const QMessageLogContext&, const QString& text) {
    if (text.contains(QStringLiteral("propagateSizeHints"))) return;
    if (type != QtDebugMsg) std::fprintf(stderr, "%s\n", text.toUtf8().constData());
  });
  uint64_t seed = static_cast<uint64_t>(
      std::chrono::system_clock::now().time_since_epoch().count() & 0xFFFFFFFF);
  long actions = 2000;
  for (int k = 1; k < argc; ++k) {
    const std::string arg = argv[k];
    if (k + 1 >= argc) return Usage();
    char* end = nullptr;
    const unsigned long long value = std::strtoull(argv[++k], &end, 10);
    if (end == nullptr || *end != '\0') return Usage();
    if (arg == "--seed") {
      seed = value;
    } else if (arg == "--actions") {
      actions = static_cast<long>(value);
    } else {
      return Usage();
    }
  }
  QApplication app(argc, argv);
  std::printf("seed %llu, %ld actions\n", static_cast<unsigned long long>(seed), actions);
  std::fflush(stdout);

  const std::vector<tarvek::testing::OperatorAction> all = tarvek::testing::EveryOperatorAction();
  tarvek::testing::OperatorPlay play;
  std::mt19937_64 random(seed);
  std::uniform_int_distribution<size_t> pickAction(0, all.size() - 1);
  std::uniform_int_distribution<int> pickMoment(0, 2);
  std::uniform_int_distribution<int> pickSteps(1, 3);
  const auto started = std::chrono::steady_clock::now();
  long played = 0;
  long runs = 0;
  long broken = 0;
  while (played < actions) {
    std::vector<tarvek::testing::PlayStep> steps;
    const long count = std::min<long>(pickSteps(random), actions - played);
    for (long k = 0; k < count; ++k) {
      steps.push_back(
          {&all[pickAction(random)], tarvek::testing::kEveryMoment[pickMoment(random)]});
    }
    const QStringList failures = play.Play(steps);
    played += count;
    ++runs;
    for (const QString& failure : failures) {
      ++broken;
      std::printf("run %ld: %s\n", runs, failure.toUtf8().constData());
    }
    if (runs % 25 == 0) {
      std::printf("%ld runs, %ld actions, %ld broken\n", runs, played, broken);
    }
    std::fflush(stdout);
  }
  const auto seconds =
      std::chrono::duration_cast<std::chrono::seconds>(std::chrono::steady_clock::now() - started)
          .count();
  std::printf(
      "done: seed %llu, %ld actions in %ld runs (%zu kinds of action), %ld broken "
      "invariants, %lld s\n",
      static_cast<unsigned long long>(seed), played, runs, all.size(), broken,
      static_cast<long long>(seconds));
  return broken == 0 ? 0 : 1;
}
