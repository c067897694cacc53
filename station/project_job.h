#pragma once

#include <functional>
#include <string>
#include <string_view>

#include "core/clock.h"
#include "core/operator.h"
#include "core/random_source.h"
#include "files/project_file.h"
#include "station/station_state.h"

namespace tarvek {

class Station;

// ---- Save to project file

// Its first step: a chip and loaded data, or the box that says which is missing.
bool ProjectSaveAllowed(const StationState& state, Operator& op);

// The job as a project file holds it: the header fields, the SN check boxes as flags, the job
// header of the first port as the configuration block, PrgDataSize bytes of the main flash and
// the project's data-flash bytes. Expects the job settings built from the controls.
ProjectJob ProjectJobOf(StationState& state, RandomSource& random);

// What follows the dialog: the job settings from the controls (a serial-number text that is no
// integer stops it with the error box), the file, and "创建Korvat工程文件为：" with its name in
// the log and a box. False when refused; a file that cannot be written throws FileError.
bool SaveProjectFile(StationState& state, Operator& op, RandomSource& random,
                     const std::string& path);
bool SaveProjectFile(Station& station, const std::string& path);

// ---- Load from project file

// The first part of a load: its log line with the date, the file read whole into a staging job,
// and the read's message, logged and, unless `cmdProjectGiven` (a project named on the command
// line), shown. Nothing in `state` changes. A file that cannot be read throws FileError.
ProjectReadResult ReadProjectForLoad(const StationState& state, Operator& op, const Clock& clock,
                                     const std::string& path, bool cmdProjectGiven);

// The second part, for a job that was read whole and valid: the chip, the images, the job
// settings and the controls the window shows (the SN check boxes too), then `chipChange` with the
// chip name (the window's chip change with its log lines and driver load), the checksum report
// with the views and the status bar. False, with nothing changed, for a job whose data would not
// fit the images.
bool ApplyProjectJob(StationState& state, Operator& op, const ProjectJob& job,
                     const std::function<void(std::string_view)>& chipChange);

// LoadProjectFile's code when units were running: nothing was read, the message said why.
inline constexpr int kProjectRefused = -1;

// The whole load on the station; the problems met while applying (a missing flash driver, a
// box) count against the new job. Returns the read's code (kProjectLoaded when applied), or
// kProjectRefused.
int LoadProjectFile(Station& station, const std::string& path, bool cmdProjectGiven = false);

}  // namespace tarvek
