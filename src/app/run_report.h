#pragma once
// The report of a run that writes documents, as App's writing operations
// return it (what was written, left out or failed, warnings, what ended the
// run). The type belongs to the writers in core/output; front ends take it
// from here.

#include "core/output/run_report.h"
