#pragma once

#include "app/form/main_form.h"
#include "station/job_controls.h"

// The job controls of the window as the station builds the job from them. A number box gives
// the integer typed in it (its minimum for a text that is none), even before its focus leaves.
tarvek::JobControls ReadJobControls(const MainForm& form);
