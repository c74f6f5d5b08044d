#pragma once
// The settings as App's callers see them: the record (AppConfig) and its
// JSON, and where an App takes its settings from (SettingsSource: the places
// of the settings files and a run's overlay). The store behind them lives in
// core/config; front ends read and change settings through App's operations.

#include "core/config/config.h"
