#pragma once

#include "app/form/main_form.h"
#include "station/job_controls.h"

// The job controls of the window as the station builds the job from them. A number box gives
// the integer typed in it (its minimum for a text that is none), even before its focus leaves.
tarvek::JobControls ReadJobControls(const MainForm& form);

// The other way, after a project load: every control the job is built from shows the job's
// value. A number box clamps to its range, as it does for its arrows.
void WriteJobControls(MainForm& form, const tarvek::JobControls& controls);
