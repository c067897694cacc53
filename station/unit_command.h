#pragma once

#include <optional>
#include <string_view>

namespace tarvek {

// The operation commands of the tool bar, the "&Command" and "Read" menus and the keys.
enum class UnitCommand {
  Download,
  AutoProgram,
  BlankCheck,
  Erase,
  Program,
  Verify,
  WriteBmi,
  WriteEep,
  ReadMain,
  ReadEep,
  ReadBmi,
  ReadChecksum,
  ReadChipInfo,
  ReadAddress,
};

// The commands that run on the first unit only.
constexpr bool RunsOnFirstUnit(UnitCommand command) {
  return command >= UnitCommand::ReadMain;
}

// The commands that write or compare the loaded data on the units: a job that did not load
// cleanly must not reach a chip through them.
constexpr bool UsesLoadedData(UnitCommand command) {
  return command == UnitCommand::Download || command == UnitCommand::AutoProgram ||
         command == UnitCommand::Program || command == UnitCommand::Verify ||
         command == UnitCommand::WriteEep;
}

}  // namespace tarvek
