#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <string_view>

#include "core/unit_outcome.h"

namespace tarvek {

enum class LineErrorAnswer { Ok, Abort };
enum class VerifyMismatchAnswer { Yes, Abort };
// A unit's progress bar: blue while running and on success, red after a failure.
enum class GaugeColour { Blue, Red };

// Everything the lower layers show to or ask of the person at the machine. The window answers with
// real widgets, the command-line companion on the terminal, tests from a script.
//
// Order of calls: messages and questions arrive in the order the routines reach them; a question
// blocks the routine until answered. Widget hooks (views, status bar, check boxes) have empty
// defaults because only the window has those widgets.
//
// Every line a front end puts into its information log (a window line, a unit line, a listing
// line or the blank line, exactly as shown, whether or not a terminal prints it) it passes to
// LineShown as well: the station keeps the production log from these, so the file holds what the
// operator saw, time stamps included.
class Operator {
 public:
  virtual ~Operator() = default;

  // A window line of the information log; an empty text is the log's blank line.
  virtual void Log(std::string_view text) = 0;
  // An information box with one OK button.
  virtual void ShowMessage(std::string_view text) = 0;
  // The error box of a command that an error stopped (a typed number that is no number, a file
  // that cannot be read or written, a port that does not open).
  virtual void ShowError(std::string_view text) { ShowMessage(text); }
  // The OK/Abort box of a bad object-file line ("Line %d Data Error : %d.").
  virtual LineErrorAnswer AskLineError(std::string_view text) = 0;
  // The binary offset dialog: shows `current`, returns the load address the operator settled on.
  virtual uint32_t AskBinOffset(uint32_t current) = 0;

  // A load met something that will not be programmed (a record reaching past its memory). The
  // window logs it; where nobody reads the log it must count as a problem.
  virtual void WarnLoad(std::string_view text) { Log(text); }

  // A line the information log takes exactly as it stands, without the time a window line gets in
  // front: the listings of a read (the chip information block, the memory at an address), whose
  // columns must stay aligned. Where log lines carry no time it is a window line like any other.
  virtual void LogDirect(std::string_view text) { Log(text); }
  // A unit line of the information log for unit index `unit` (0..9). The window puts "> ", the
  // local time and " C<unit + 1> : " in front; without a clock the unit number alone is enough.
  virtual void LogUnit(int unit, std::string_view text) {
    Log("C" + std::to_string(unit + 1) + " : " + std::string(text));
  }
  // The error box of a verify mismatch, with the buttons Yes (compare on) and Abort. Answered
  // Abort where nobody can be asked. While it is open a window goes on handling the other units'
  // replies and ticks (a modal box runs its own event loop); the asking unit is held meanwhile:
  // its time-out does not run and whatever it sends waits until the answer (UnitAsking).
  virtual VerifyMismatchAnswer AskVerifyMismatch(std::string_view /*text*/) {
    return VerifyMismatchAnswer::Abort;
  }

  // The serial-number ledger already holds a number this run would hand out: Yes continues from
  // the next free number the text names, No starts no unit. Answered No where nobody can be asked.
  virtual bool AskContinueSerialNumbers(std::string_view /*text*/) { return false; }

  // Status bar panels 0 (file checksum), 1 (chip checksum) and 2 (file name).
  virtual void SetStatusPanel(int /*panel*/, std::string_view /*text*/) {}
  // A new chip: both memory views back to their header row, the data-flash controls shown exactly
  // when the chip has data flash, and the chip information label.
  virtual void ChipViewsReset(bool /*hasEep*/, std::string_view /*chipInfoCaption*/) {}
  // Refill the main-flash view with the rows of image indices first..last (see the memory views).
  virtual void FillFlashView(uint32_t /*first*/, uint32_t /*last*/) {}
  virtual void FillEepView() {}
  // The "erase data flash" check box, ticked after a data-flash file is loaded.
  virtual void SetEraseEepChecked(bool /*checked*/) {}
  // Unit `unit`'s progress bar changed. Called on every change, up to once per unit per 10 ms
  // supervision tick; a window redraws from its own timer rather than on each call.
  virtual void GaugeChanged(int /*unit*/, int /*progress*/, int /*maximum*/,
                            GaugeColour /*colour*/) {}
  // Unit `unit`'s outcome changed: an operation started on it, ended, or its line hung up.
  virtual void OutcomeChanged(int /*unit*/, UnitOutcome /*outcome*/) {}
  // The read-address dialog: shows `readAddr` and `readLen`, stores what the operator settled on.
  // The read starts however the dialog closes.
  virtual void AskReadAddress(uint32_t& /*readAddr*/, uint16_t& /*readLen*/) {}
  // The device information panel (the identification text of a unit that answered the search).
  virtual void ShowDeviceInfo(std::string_view /*text*/) {}
  // The next on-line serial number, as the serial number edit (SNEdit1) shows it, after a run
  // handed numbers out.
  virtual void ShowSerialNumber(std::string_view /*text*/) {}
  // Draw again, in place, the main-flash view rows that hold chip addresses firstAddr..lastAddr
  // (fixed serial-number data was written there); no rows are added.
  virtual void RefreshFlashRows(uint32_t /*firstAddr*/, uint32_t /*lastAddr*/) {}
  // The "program data flash" check box: ticked when the data-flash view was filled with data.
  virtual void SetProgramEepChecked(bool /*checked*/) {}
  // The "program BMI" check box: ticked when the BMI is not the chip's default.
  virtual void SetProgramBmiChecked(bool /*checked*/) {}
  // The interface level choice (0: 3.3 V, 1: 5.0 V), which goes back to 3.3 V with a new chip.
  virtual void SetVoltageItem(int /*item*/) {}

  // Where the lines shown go on to (none: nowhere). Set by whoever keeps the production log.
  void OnLineShown(std::function<void(std::string_view line)> sink) {
    lineShown_ = std::move(sink);
  }

 protected:
  // A front end's information log has shown `line`.
  void LineShown(std::string_view line) {
    if (lineShown_) lineShown_(line);
  }

 private:
  std::function<void(std::string_view)> lineShown_;
};

}  // namespace tarvek
