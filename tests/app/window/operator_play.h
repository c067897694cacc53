#pragma once

#include <QString>
#include <QStringList>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "tests/support/temp_dir.h"

class MainWindow;

namespace tarvek::testing {

// A moment of an Auto Program run on three units, seen from the first unit's log; the third unit
// is slowed down in its verify, so it still runs when the first two have ended.
enum class Moment { kProgram, kVerify, kFirstEnded };
inline constexpr Moment kEveryMoment[] = {Moment::kProgram, Moment::kVerify, Moment::kFirstEnded};
const char* MomentName(Moment moment);

// One thing the operator may do at any moment: a key with the focus on a widget, a tool bar
// button, a menu item or its shortcut, the find button, the window's close box (answered No).
// It finds its widget in the window it is given by name, so one table serves every window.
struct OperatorAction {
  QString name;
  // "tool bar", "menu", "shortcut", "find", "close", or for a key the class of the widget with
  // the focus.
  QString kind;
  std::function<void(MainWindow&)> press;
};

// Every operator action of the window, in a fixed order: the tool bar buttons, the menu items,
// the blank and the return with the focus on each widget that takes it, the find button, the
// close box.
std::vector<OperatorAction> EveryOperatorAction();

// The program folder's files (flash driver, firmware) and the play's job: "job.pkv", 8 KB of a
// pattern from the flash start of a 64 KB part.
void WriteProgramFilesAndJob(const TempDir& dir);
// A project "NAME.pkv" (and its image "NAME.hex") in `dir`: `size` bytes of a pattern from the
// flash start of `chip`.
void SaveJobProject(const TempDir& dir, const char* chip, uint32_t size, uint8_t seed,
                    const std::string& name);

// One step of a play: an action at a moment.
struct PlayStep {
  const OperatorAction* action;
  Moment moment;
};

// What a unit does that the operator did not ask for, each played in a run of its own.
enum class UnitBehaviour {
  kHangsUpWhileIdle,    // the second unit's line hangs up after a run; the next run follows
  kDeadPortInTheList,   // the second listed port does not exist
  kChatters,            // the second unit stops answering while programming but keeps reporting
  kMismatchesTogether,  // every unit's verify finds another job on its chip at the same time
  kOfflineAckEcho,      // "Start Off-line Progrm" acknowledged under the command's code
  kOfflineAckFa,        // ... under 0xFA
  kOfflineAckNone,      // ... not at all
  kChipDropsData,       // a 64 KB chip is chosen over a loaded 150 KB job, then Auto Program
};
inline constexpr UnitBehaviour kEveryUnitBehaviour[] = {
    UnitBehaviour::kHangsUpWhileIdle, UnitBehaviour::kDeadPortInTheList,
    UnitBehaviour::kChatters,         UnitBehaviour::kMismatchesTogether,
    UnitBehaviour::kOfflineAckEcho,   UnitBehaviour::kOfflineAckFa,
    UnitBehaviour::kOfflineAckNone,   UnitBehaviour::kChipDropsData};
const char* BehaviourName(UnitBehaviour behaviour);

// Plays runs of the window against the simulator executable's units at line rate on real
// pseudo-terminals, and checks what a line relies on after each:
//  - the window is still open;
//  - every Auto Program started on a unit ended with exactly one result line, none timed out,
//    and no unit is left running;
//  - a unit whose last word is the Auto Program's success holds exactly the job that was loaded
//    when the run started (its simulated chip's digest);
//  - the job did not change while units ran;
//  - the production log holds every line the window showed.
class OperatorPlay {
 public:
  OperatorPlay();
  ~OperatorPlay();

  // A fresh simulator and window; the job's project loaded as by its menu item; Auto Program
  // started by the blank; then each step's action at its moment (in the order of the moments).
  // Returns the broken invariants, each naming the steps, the widget that had the focus, the
  // moment and the unit; empty when none was broken.
  QStringList Play(const std::vector<PlayStep>& steps);

  // A run in which a unit does `behaviour`: every unit still ends with one visible result (its
  // result line and its bar's word), none wrongly as a success, and the window says what happened
  // to the unit. Returns the broken expectations; empty when none was broken.
  QStringList PlayUnitBehaviour(UnitBehaviour behaviour);

 private:
  TempDir dir_;
};

}  // namespace tarvek::testing
