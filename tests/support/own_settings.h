#pragma once
// Settings of a test's own: a settings folder in a temporary folder that goes
// with the object, so an App a test makes never reads or writes the settings
// of the user who runs the tests.

#include <utility>

#include "core/config/config.h"
#include "core/util/files.h"

namespace zerlino::testing {

class OwnSettings {
public:
    OwnSettings() : dir_(std::move(*TempDir::create("zerlino-settings-"))) {}
    SettingsSource source() const { return SettingsSource::forProcess(dir_.path().string()); }

private:
    TempDir dir_;
};

}  // namespace zerlino::testing
