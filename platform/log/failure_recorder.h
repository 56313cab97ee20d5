// Test hook: while a FailureRecorder lives, every failure logged in the process is also
// kept, so a test can assert on the area and the reason instead of the wording.
#pragma once

#include "log/log.h"

#include <string>
#include <string_view>
#include <vector>

namespace glow {

struct LoggedFailure {
    Area area;
    Reason reason;
    std::string detail;
};

class FailureRecorder {
public:
    FailureRecorder();
    ~FailureRecorder();
    FailureRecorder(const FailureRecorder&) = delete;
    FailureRecorder& operator=(const FailureRecorder&) = delete;

    std::vector<LoggedFailure> failures() const;
    // True when a failure of that area and reason was logged whose detail contains `part`.
    bool logged(Area area, Reason reason, std::string_view part = {}) const;
    void clear();
};

}  // namespace glow
