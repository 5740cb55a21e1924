// A profile of the test's own in a fresh temporary folder (never the user's
// KELVARA.INI), in force from its making to its end.
#pragma once

#include "settings/profile.h"

#include <QString>
#include <QTemporaryDir>

namespace kelvara::testing {

class OwnProfile {
public:
    OwnProfile() { settings::SetProfilePathForTesting(profilePath().toStdString()); }
    ~OwnProfile() { settings::SetProfilePathForTesting(""); }
    OwnProfile(const OwnProfile&) = delete;
    OwnProfile& operator=(const OwnProfile&) = delete;

    QString profilePath() const { return folder_.filePath("KELVARA.INI"); }
    // The folder, which also takes what the window saves beside the profile.
    QString folder() const { return folder_.path(); }

private:
    QTemporaryDir folder_;
};

} // namespace kelvara::testing
